/*
 * Reads a large request body straight from the connection's socket instead of through the
 * library's small reads. largeBlockReader keeps the library's reader for small, chunked or
 * multiply-declared bodies. For the rest it finds the connection's descriptor by matching both
 * ends of the request against every open descriptor. It then hands on the bytes the library
 * already holds and receives the remainder itself in blocks, waiting at most the read timeout for
 * each new byte. Multipart reads always go through the library.
 */
#include "http/socket_body.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace vaelo::server {

namespace {

// Both ends are compared as text and port; families other than IPv4 and IPv6 never match.
bool sameEnd(const sockaddr_storage& addr, const std::string& text, int port) {
  char name[INET6_ADDRSTRLEN] = {};
  int actual = -1;
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &in.sin_addr, name, sizeof name);
    actual = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &in.sin6_addr, name, sizeof name);
    actual = ntohs(in.sin6_port);
  } else {
    return false;
  }
  return actual == port && text == name;
}

// The library does not hand its socket to handlers; the request's two ends name it, since no
// two open connections share both. Open descriptors are looked up once per large body only.
int socketOf(const httplib::Request& req) {
  // Without both ports no descriptor can be matched, so the caller falls back to the library.
  if (req.remote_port <= 0 || req.local_port <= 0) return -1;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (auto* entry = ::readdir(dir)) {
    int fd = -1;
    auto name = std::string_view(entry->d_name);
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    // Skips entries that are not plain numbers, such as "." and "..", and the directory listing's
    // own descriptor.
    if (ec != std::errc() || end != name.data() + name.size() || fd == ::dirfd(dir)) continue;
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (!sameEnd(peer, req.remote_addr, req.remote_port)) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (!sameEnd(local, req.local_addr, req.local_port)) continue;
    found = fd;
    break;
  }
  ::closedir(dir);
  return found;
}

std::optional<uint64_t> declaredLength(const httplib::Request& req) {
  // Only a single Content-Length with no Transfer-Encoding gives a length this reader can count
  // down to.
  if (req.get_header_value_count("Content-Length") != 1 || req.has_header("Transfer-Encoding")) return std::nullopt;
  auto text = req.get_header_value("Content-Length");
  uint64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // Trailing characters or a value past 64 bits give no length, so "12a" goes through the library.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

httplib::ContentReader largeBlockReader(const httplib::Request& req, const httplib::ContentReader& library,
                                        int readTimeoutSeconds) {
  auto passThrough = [&library](httplib::ContentReceiver receiver) { return library(std::move(receiver)); };
  auto multipart = [&library](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
    return library(std::move(header), std::move(receiver));
  };
  auto length = declaredLength(req);
  // A declared 512 KiB body is under the 1 MiB threshold and keeps the library's reads.
  if (!length || *length < kLargeBodyBytes) return httplib::ContentReader(passThrough, multipart);

  auto read = [&req, &library, total = *length, readTimeoutSeconds](httplib::ContentReceiver receiver) {
    int fd = socketOf(req);
    if (fd < 0) return library(std::move(receiver));
    // The library has read the headers and may hold the body's first bytes: take exactly those
    // (its first read never goes past them), then read the rest from the socket ourselves.
    uint64_t got = 0;
    bool stopped = false;
    // The callback returns false after one call, so the library stops once it has handed over what
    // it buffered; `stopped` records a refusal from the downstream receiver instead.
    bool whole = library([&](const char* data, size_t n) {
      got += n;
      if (!receiver(data, n)) stopped = true;
      return false;
    });
    if (stopped) return false;
    // A library that reports the body complete, or hands over more than declared, ends the read
    // here; success needs an exact count.
    if (whole || got >= total) return got == total;
    auto block = std::unique_ptr<char[]>(new char[kBodyBlockBytes]);
    while (got < total) {
      size_t filled = 0;
      // With 2.5 MiB declared and 2 MiB received, this block asks for only the last 0.5 MiB.
      size_t want = static_cast<size_t>(std::min<uint64_t>(kBodyBlockBytes, total - got));
      while (filled < want) {
        // Non-blocking receives leave all waiting to the poll below, which bounds each wait by the
        // read timeout.
        auto n = ::recv(fd, block.get() + filled, want - filled, MSG_DONTWAIT);
        if (n > 0) {
          filled += static_cast<size_t>(n);
          continue;
        }
        if (n == 0) return false;  // the client closed before the end of its body
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, readTimeoutSeconds * 1000);
        if (ready == 0) return false;  // a body that stopped arriving
        // A poll interrupted by a signal loops back and tries the receive again.
        if (ready < 0 && errno != EINTR) return false;
      }
      got += filled;
      if (!receiver(block.get(), filled)) return false;
    }
    return true;
  };
  return httplib::ContentReader(read, multipart);
}

}  // namespace vaelo::server
