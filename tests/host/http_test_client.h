/*
 * A blocking loopback HTTP client for tests, which writes request bytes exactly as given and
 * parses answers out of one receive buffer. The RawConnection constructor connects to the IPv4 or
 * IPv6 loopback, and send() loops until every byte is written. read() calls fill() until a whole
 * head has arrived, then until the Content-Length body is there, and leaves any later bytes
 * buffered, so pipelined answers can be taken one after another. closedByServer() drains the
 * socket and reports whether end of stream was seen, and httpGet wraps one request on a fresh
 * connection.
 */
#pragma once
// A raw HTTP/1.1 client for tests: sends bytes exactly as given (odd targets included)
// and reads answers by their Content-Length.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace vaelo::test {

struct HttpAnswer {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // Returns the first value stored under name, which must be given in lower case to match the
  // stored keys.
  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

class RawConnection {
 public:
  // Connects to the loopback address of the given family. A failed connect closes the socket and
  // throws runtime_error, which callers use to detect a missing IPv6 loopback.
  explicit RawConnection(unsigned port, int family = AF_INET) {
    fd_ = ::socket(family, SOCK_STREAM, 0);
    int rc;
    if (family == AF_INET) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(static_cast<uint16_t>(port));
      a.sin6_addr = in6addr_loopback;
      rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot connect");
    }
  }
  ~RawConnection() { ::close(fd_); }
  // Not copyable, so each descriptor is closed by exactly one object.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a partial
      // write continues from where it stopped.
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
  }

  // Reads one answer; nullopt when the server closed the connection first or nothing
  // arrived within the time-out.
  std::optional<HttpAnswer> read(int timeoutMs = 5000, bool headOnly = false) {
    std::size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(timeoutMs)) return std::nullopt;
    HttpAnswer a;
    std::string head = buffer_.substr(0, headEnd);
    buffer_.erase(0, headEnd + 4);
    // The status code follows the 9 characters of "HTTP/1.1 ".
    a.status = std::stoi(head.substr(9, 3));
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
      std::size_t next = head.find("\r\n", pos + 2);
      // Each line runs from after one CRLF to the next. The last has no CRLF after it because the
      // head was cut at the blank line.
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      a.headers.emplace(name, value);
      pos = next;
    }
    // HEAD answers carry a length but no body, so headOnly reads none; a missing Content-Length
    // means no body.
    std::size_t length = headOnly ? 0 : std::stoul(a.header("content-length").value_or("0"));
    while (buffer_.size() < length)
      if (!fill(timeoutMs)) return std::nullopt;
    a.body = buffer_.substr(0, length);
    // Bytes past this answer stay buffered for the next read, which is how pipelined answers are
    // taken one by one.
    buffer_.erase(0, length);
    return a;
  }

  // True when the server has closed its side (reads end of stream).
  bool closedByServer(int timeoutMs = 3000) {
    // Drains incoming data into the buffer until a poll times out or the stream ends; only an end
    // of stream gives true.
    while (fill(timeoutMs)) {
    }
    return eof_;
  }

 private:
  bool fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // A time-out or a poll failure returns false without marking end of stream.
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // recv gives 0 on an orderly close, and an error is treated as the end too.
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

// Sends one request with Host localhost and no Accept-Encoding on a fresh connection, which closes
// when the function returns.
inline std::optional<HttpAnswer> httpGet(unsigned port, const std::string& target, const std::string& method = "GET") {
  RawConnection c(port);
  c.send(method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  return c.read(5000, method == "HEAD");
}

}  // namespace vaelo::test
