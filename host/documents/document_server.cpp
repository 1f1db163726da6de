#include "documents/document_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstring>
#include <deque>
#include <list>
#include <vector>

#include "documents/content_coding.h"

namespace vaelo::host {
namespace {

// A request head larger than this is answered with the empty 500 and the connection closed.
constexpr std::size_t kMaxHead = 1 << 20;
// Connections idle longer than this are closed; they cost nothing while open, but each
// holds a descriptor.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// A new connection must send a whole request head this soon; sockets that connect and say
// nothing would otherwise fill the table. Between requests the idle time above applies.
constexpr auto kFirstRequestTimeout = std::chrono::seconds(5);
constexpr std::size_t kMaxConnections = 512;

using Clock = std::chrono::steady_clock;

// One queued answer: its own head, then a body that lives in the document bodies.
struct Outgoing {
  std::string head;
  std::string_view body;
  std::size_t sent = 0;  // bytes of head and body already written
  std::size_t size() const { return head.size() + body.size(); }
};

struct Connection {
  int fd = -1;
  std::string in;
  std::deque<Outgoing> out;
  std::size_t bodyToSkip = 0;  // bytes of a request body still to discard
  bool closeAfterWrite = false;
  bool answeredOnce = false;  // has had a whole request head
  Clock::time_point opened = Clock::now();
  Clock::time_point lastActive = Clock::now();
  bool idle() const { return out.empty() && in.empty() && bodyToSkip == 0; }
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool containsToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    auto comma = value.find(',');
    if (iequals(trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The path of a request target: origin-form "/a/b?q" or absolute-form "http://h/a/b?q".
std::string_view targetPath(std::string_view target) {
  if (auto scheme = target.find("://"); scheme != std::string_view::npos && target.front() != '/') {
    auto slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  auto end = target.find_first_of("?#");
  return target.substr(0, end);
}

int listenOn(int family, unsigned port, std::string& error) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || ::listen(fd, 256) != 0) {
    error = errno == EADDRINUSE ? "port " + std::to_string(port) + " is already in use" : std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

unsigned boundPort(int fd) {
  sockaddr_storage s{};
  socklen_t len = sizeof s;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0) return 0;
  if (s.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&s)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&s)->sin6_port);
}

constexpr std::string_view kEmpty500 = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kMisdirected =
    "HTTP/1.1 421 Misdirected Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The documents answer only to the machine's own names. A page elsewhere whose name was
// rebound to 127.0.0.1 arrives with that name as its Host (or in an absolute target) and
// gets nothing. A request without a Host is no browser's and is answered as before.
bool isLoopbackAuthority(std::string_view authority) {
  std::string_view name = authority;
  if (!name.empty() && name.front() == '[') {
    auto close = name.find(']');
    if (close == std::string_view::npos) return false;
    auto rest = name.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    name = name.substr(1, close - 1);
    return name == "::1";
  }
  name = name.substr(0, name.find(':'));
  return iequals(name, "localhost") || name == "127.0.0.1";
}

// The authority of an absolute-form target ("http://host:port/path"), empty otherwise.
std::string_view targetAuthority(std::string_view target) {
  auto scheme = target.find("://");
  if (scheme == std::string_view::npos || target.front() == '/') return {};
  auto rest = target.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

void queue(Connection& c, std::string head, std::string_view body = {}) {
  c.out.push_back(Outgoing{std::move(head), body});
}

// Writes as much of the queued answers as the socket takes, heads and bodies in one call.
// False when the connection failed; `progressed` tells whether anything was written.
bool flush(Connection& c, bool& progressed) {
  while (!c.out.empty()) {
    iovec parts[16];
    int count = 0;
    for (auto it = c.out.begin(); it != c.out.end() && count + 2 <= 16; ++it) {
      std::size_t skip = it->sent;
      if (skip < it->head.size()) {
        parts[count++] = {const_cast<char*>(it->head.data() + skip), it->head.size() - skip};
        skip = 0;
      } else {
        skip -= it->head.size();
      }
      if (skip < it->body.size()) parts[count++] = {const_cast<char*>(it->body.data() + skip), it->body.size() - skip};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    auto written = static_cast<std::size_t>(n);
    progressed = progressed || written > 0;
    while (written > 0 && !c.out.empty()) {
      Outgoing& front = c.out.front();
      std::size_t take = std::min(written, front.size() - front.sent);
      front.sent += take;
      written -= take;
      if (front.sent == front.size()) c.out.pop_front();
    }
    if (!c.out.empty()) return true;  // the socket is full; poll says when to go on
  }
  return true;
}

// Parses one complete request head from the start of `c.in` and queues its answer.
// Returns false when the connection must close once its output is written.
bool handleHead(DocumentBodies& bodies, Connection& c, std::string_view head) {
  auto lineEnd = head.find('\n');
  std::string_view requestLine = trim(head.substr(0, lineEnd));
  auto sp1 = requestLine.find(' ');
  auto sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) {
    queue(c, std::string(kBadRequest));
    return false;
  }
  std::string_view method = requestLine.substr(0, sp1);
  std::string_view target = trim(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view version = requestLine.substr(sp2 + 1);
  if (method.empty() || target.empty() || version.substr(0, 5) != "HTTP/") {
    queue(c, std::string(kBadRequest));
    return false;
  }

  // HTTP/1.0 clients get one answer per connection.
  bool keepAlive = version == "HTTP/1.1";
  std::size_t contentLength = 0;
  bool chunked = false;
  std::string_view acceptEncoding;
  std::optional<std::string_view> host;
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 1);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (iequals(name, "Connection")) {
      if (containsToken(value, "close")) keepAlive = false;
    } else if (iequals(name, "Content-Length")) {
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), contentLength);
      if (ec != std::errc() || p != value.data() + value.size()) {
        queue(c, std::string(kBadRequest));
        return false;
      }
    } else if (iequals(name, "Transfer-Encoding")) {
      chunked = true;
    } else if (iequals(name, "Accept-Encoding")) {
      acceptEncoding = value;
    } else if (iequals(name, "Host")) {
      host = value;
    }
  }
  auto authority = targetAuthority(target);
  if ((host && !isLoopbackAuthority(*host)) || (!authority.empty() && !isLoopbackAuthority(authority))) {
    queue(c, std::string(kMisdirected));
    return false;
  }
  // A chunked body is not read; answering and closing keeps its bytes from being taken
  // for a next request.
  if (chunked) keepAlive = false;
  c.bodyToSkip = contentLength;
  auto answer = answerRequest(bodies, method, target, acceptEncoding, keepAlive);
  queue(c, std::move(answer.head), answer.body);
  return keepAlive;
}

}  // namespace

DocumentAnswer answerRequest(DocumentBodies& bodies, std::string_view method, std::string_view target,
                             std::string_view acceptEncoding, bool keepAlive) {
  DocumentAnswer answer;
  std::string& out = answer.head;
  auto body = bodies.find(targetPath(target), acceptsBrotli(acceptEncoding));
  if (!body) {
    out.append(kEmpty500);
  } else {
    out.append("HTTP/1.1 200 OK\r\nContent-Type: ");
    out.append(body->document->type);
    // The interface is never another page's frame (it would take clicks meant for it).
    out.append("\r\nCache-Control: no-cache\r\nX-Frame-Options: DENY\r\n");
    if (body->brotli) out.append("Content-Encoding: br\r\n");
    // The answer depends on Accept-Encoding whenever the server may pass Brotli through, so
    // a cache must keep the two apart (the identity answer too).
    if (bodies.passThrough()) out.append("Vary: Accept-Encoding\r\n");
    out.append("Content-Length: ");
    out.append(std::to_string(body->bytes.size()));
    out.append("\r\n");
  }
  if (!keepAlive) out.append("Connection: close\r\n");
  out.append("\r\n");
  if (body && method != "HEAD") answer.body = body->bytes;
  return answer;
}

DocumentServer::DocumentServer(const DocumentTable& table, DocumentServerOptions options)
    : bodies_(table, options.brotliPassThrough) {}

DocumentServer::~DocumentServer() { stop(); }

std::optional<std::string> DocumentServer::start(unsigned port) {
  stop();
  std::string error;
  listeners_[0] = listenOn(AF_INET, port, error);
  if (listeners_[0] < 0) return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error;
  port_ = boundPort(listeners_[0]);
  // "localhost" may resolve to ::1 first; serve it there too where the system has IPv6.
  // Another process holding ::1 at this port would take those requests, so that fails too.
  listeners_[1] = listenOn(AF_INET6, port_, error);
  if (listeners_[1] < 0 && error.find("already in use") != std::string::npos) {
    stop();
    return "cannot listen on [::1]:" + std::to_string(port) + ": " + error;
  }
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::string why = std::strerror(errno);
    stop();
    return "cannot start the document server: " + why;
  }
  thread_ = std::thread([this] { run(); });
  return std::nullopt;
}

void DocumentServer::stop() {
  if (thread_.joinable()) {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int& fd : listeners_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void DocumentServer::run() {
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  std::vector<std::list<Connection>::iterator> order;
  std::vector<int> fresh;
  char buffer[64 * 1024];

  for (;;) {
    fds.clear();
    order.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    // Always accepting: when the table is full the longest-idle connection makes room, so a
    // crowd of silent sockets can never keep the window's own requests waiting.
    for (int l : listeners_) fds.push_back({l, POLLIN, 0});
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      // A connection with output pending is not read until it drains: back-pressure.
      short events = it->out.empty() ? POLLIN : POLLOUT;
      fds.push_back({it->fd, events, 0});
      order.push_back(it);
    }
    int ready = ::poll(fds.data(), fds.size(), 1000);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents) break;  // stop() asked us to end

    auto now = Clock::now();
    fresh.clear();
    for (std::size_t i = 0; i < 2; ++i) {
      if (!(fds[1 + i].revents & POLLIN)) continue;
      for (std::size_t taken = 0; taken < kMaxConnections; ++taken) {
        int fd = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fresh.push_back(fd);
      }
    }

    for (std::size_t k = 0; k < order.size(); ++k) {
      auto it = order[k];
      Connection& c = *it;
      short revents = fds[3 + k].revents;
      bool close = false;
      if (revents & (POLLERR | POLLNVAL)) close = true;

      if (!close && (revents & (POLLIN | POLLHUP))) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          close = n == 0 || (errno != EAGAIN && errno != EINTR);
        } else {
          c.lastActive = now;
          std::string_view data(buffer, static_cast<std::size_t>(n));
          if (c.bodyToSkip) {
            auto skip = std::min(c.bodyToSkip, data.size());
            c.bodyToSkip -= skip;
            data.remove_prefix(skip);
          }
          c.in.append(data);
          // Answer every complete request in the buffer, in order (pipelining).
          while (!c.closeAfterWrite && c.bodyToSkip == 0) {
            auto end = c.in.find("\r\n\r\n");
            std::size_t headLen = end == std::string::npos ? std::string::npos : end + 4;
            if (headLen == std::string::npos) {
              if (auto lf = c.in.find("\n\n"); lf != std::string::npos) headLen = lf + 2;
            }
            if (headLen == std::string::npos) {
              if (c.in.size() > kMaxHead) {
                queue(c, std::string(kEmpty500) + "Connection: close\r\n\r\n");
                c.closeAfterWrite = true;
              }
              break;
            }
            c.answeredOnce = true;
            if (!handleHead(bodies_, c, std::string_view(c.in).substr(0, headLen))) c.closeAfterWrite = true;
            c.in.erase(0, headLen);
            auto skip = std::min(c.bodyToSkip, c.in.size());
            c.in.erase(0, skip);
            c.bodyToSkip -= skip;
          }
          if (c.closeAfterWrite) c.in.clear();
        }
      }

      if (!close && !c.out.empty()) {
        bool progressed = false;
        if (!flush(c, progressed)) close = true;
        if (progressed) c.lastActive = now;
        if (c.out.empty() && c.closeAfterWrite) close = true;
      }
      if (!close && now - c.lastActive > kIdleTimeout) close = true;
      // Silent or half-sent from the start: nobody's window waits on it.
      if (!close && !c.answeredOnce && now - c.opened > kFirstRequestTimeout) close = true;
      if (close) {
        ::close(c.fd);
        connections.erase(it);
      }
    }

    for (int fd : fresh) {
      if (connections.size() >= kMaxConnections) {
        // The one waiting longest for its client makes room; one with an answer still
        // being written is never cut off.
        auto oldest = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it)
          if (it->out.empty() && (oldest == connections.end() || it->lastActive < oldest->lastActive)) oldest = it;
        if (oldest == connections.end()) {
          ::close(fd);
          continue;
        }
        ::close(oldest->fd);
        connections.erase(oldest);
      }
      Connection c;
      c.fd = fd;
      c.opened = c.lastActive = now;
      connections.push_back(std::move(c));
    }
  }
  for (auto& c : connections) ::close(c.fd);
}

}  // namespace vaelo::host
