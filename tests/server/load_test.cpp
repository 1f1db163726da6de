// Idle and half-sent connections must not starve the clients that are busy: hundreds of
// sockets that connect and send nothing (or half a request) are held open, reopened whenever
// the server drops them, while fifty keep-alive clients make requests. Every request must be
// answered; the latencies are printed (bench/server reads the line and sets it against its
// anchor). Bounded in count and time (8 s of requests, at most 300 per client), loopback only.
// VAELO_LOAD_HELD, VAELO_LOAD_CLIENTS, VAELO_LOAD_REQUESTS and VAELO_LOAD_SECONDS change the sizes.
// A second crowd makes every request on a fresh connection, as scripts and proxies do: every
// one must be answered and the kernel must not have dropped a connection it could not accept
// in time (ListenOverflows, ListenDrops); VAELO_FRESH_SECONDS changes its length.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vaelo::test::Api;
using vaelo::test::ServerProcess;

namespace {

int envOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int openHeld(int port, bool halfSent) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // completes in the background
  if (halfSent) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) == 1) {
      static const char partial[] = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      [[maybe_unused]] auto n = ::send(fd, partial, sizeof partial - 1, MSG_NOSIGNAL);
    }
  }
  return fd;
}

// Keeps `count` connections open (half of them half-sent) until `stop`, reopening any the
// server closes, as a crowd of stalled clients would.
void holdConnections(int port, int count, const std::atomic<bool>& stop, std::atomic<int>& reopened) {
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) fds[static_cast<size_t>(i)] = {openHeld(port, i % 2 == 1), POLLIN, 0};
  while (!stop) {
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      char buf[4096];
      auto n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;  // a refusal of the half-sent request: wait for the close
      ::close(fds[i].fd);
      fds[i].fd = openHeld(port, i % 2 == 1);
      ++reopened;
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
}

// The kernel's TcpExt counters of this network namespace (/proc/net/netstat).
std::map<std::string, long long> tcpExt() {
  std::ifstream in("/proc/net/netstat");
  std::string names, values;
  std::map<std::string, long long> out;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (names.rfind("TcpExt:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    n >> name;
    v >> value;
    while (n >> name && v >> value) out[name] = std::stoll(value);
  }
  return out;
}

// A network namespace of the test's own (root only), so that the counters count this test's
// connections and no one else's on the machine. Its loopback starts down.
bool ownNetworkNamespace() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) ::close(fd);
  return up;
}

}  // namespace

TEST(LoadTest, HeldConnectionsDoNotStarveBusyClients) {
  const int held = envOr("VAELO_LOAD_HELD", 500);
  const int clients = envOr("VAELO_LOAD_CLIENTS", 50);
  const int maxRequests = envOr("VAELO_LOAD_REQUESTS", 300);  // per client
  // Longer than the server's read timeout, so half-sent requests are dropped and sent again.
  const auto duration = std::chrono::seconds(envOr("VAELO_LOAD_SECONDS", 8));
  ServerProcess server;
  Api alice = server.member("alice");

  std::atomic<bool> stop{false};
  std::atomic<int> reopened{0};
  std::thread holder(holdConnections, server.port(), held, std::cref(stop), std::ref(reopened));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let the crowd connect first

  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  auto endAt = std::chrono::steady_clock::now() + duration;
  std::vector<std::thread> workers;
  for (int c = 0; c < clients; ++c) {
    workers.emplace_back([&] {
      httplib::Client cli("127.0.0.1", server.port());
      cli.set_keep_alive(true);
      cli.set_connection_timeout(10);
      cli.set_read_timeout(10);
      httplib::Headers auth = {{"Authorization", "Bearer " + alice.key()}};
      std::vector<double> mine;
      for (int i = 0; i < maxRequests && std::chrono::steady_clock::now() < endAt; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto r = cli.Get("/api/me", auth);
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!r || r->status != 200) ++failures;
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& w : workers) w.join();
  stop = true;
  holder.join();

  ASSERT_FALSE(latencies.empty());
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
  std::printf("load: %d held connections (%d dropped by the server and reopened), %d clients, %zu requests in %d s: "
              "p50 %.1f ms, p99 %.1f ms, max %.1f ms, %d unanswered\n",
              held, reopened.load(), clients, latencies.size(), static_cast<int>(duration.count()), at(0.5), at(0.99),
              latencies.back(), failures.load());
  std::fflush(stdout);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(alice.get("/api/me").status, 200);
}

TEST(LoadTest, ACrowdOnFreshConnectionsIsAcceptedInTime) {
  const int clients = envOr("VAELO_LOAD_CLIENTS", 50);
  const auto duration = std::chrono::seconds(envOr("VAELO_FRESH_SECONDS", 8));
  const int writeEvery = envOr("VAELO_FRESH_WRITE_EVERY", 10);  // every n-th request writes; 0: none
  bool isolated = ownNetworkNamespace();
  if (!isolated)
    std::printf("fresh: no network namespace of its own (needs root); the machine's counters are read\n");
  ServerProcess server;
  Api alice = server.member("alice");
  auto before = tcpExt();

  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<int> failures{0}, written{0};
  auto endAt = std::chrono::steady_clock::now() + duration;
  std::vector<std::thread> workers;
  for (int c = 0; c < clients; ++c) {
    workers.emplace_back([&, c] {
      httplib::Headers auth = {{"Authorization", "Bearer " + alice.key()}};
      std::vector<double> mine;
      for (int i = 0; std::chrono::steady_clock::now() < endAt; ++i) {
        httplib::Client cli("127.0.0.1", server.port());  // a new connection for every request
        cli.set_connection_timeout(10);
        cli.set_read_timeout(10);
        auto start = std::chrono::steady_clock::now();
        // Reads and writes alike: a write on a fresh connection must land too.
        auto r = (writeEvery && i % writeEvery == 0) ? cli.Post("/api/vaelos", auth,
                                          "{\"name\":\"v" + std::to_string(c) + "-" + std::to_string(i) + "\"}",
                                          "application/json")
                               : cli.Get("/api/me", auth);
        mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!r || r->status != 200) ++failures;
        else if (writeEvery && i % writeEvery == 0) ++written;
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (auto& w : workers) w.join();
  auto after = tcpExt();

  ASSERT_FALSE(latencies.empty());
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
  auto stalls = std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms >= 500; });
  std::printf("fresh: %d clients, a new connection per request, %zu requests in %d s: p50 %.1f ms, p99 %.1f ms, "
              "max %.1f ms, %ld stalls of 0.5 s or more, %d unanswered\n",
              clients, latencies.size(), static_cast<int>(duration.count()), at(0.5), at(0.99), latencies.back(),
              static_cast<long>(stalls), failures.load());
  if (std::getenv("VAELO_FRESH_DEBUG"))
    for (auto& [name, value] : after)
      if (value != before[name]) std::printf("  %s +%lld\n", name.c_str(), value - before[name]);
  std::fflush(stdout);
  EXPECT_EQ(failures.load(), 0);
  for (const char* counter : {"ListenOverflows", "ListenDrops"})
    EXPECT_EQ(after[counter] - before[counter], 0) << counter << (isolated ? "" : " (counted machine-wide)");
  // No write lost: every answered vaelo is there.
  EXPECT_EQ(alice.get("/api/vaelos").body["vaelos"].size(), static_cast<size_t>(written.load()));
}
