// The transport under requests a browser would never send: lengths that are not byte counts,
// ranges that cannot be read, request lines that are not HTTP, bodies over their limit sent
// without asking first, and a second server on a taken port. Spoken over raw sockets, since
// an HTTP client would refuse to send most of these.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

using vaelo::test::Api;
using vaelo::test::ServerProcess;

namespace {

// Holds what `exchange` managed to read. `status` stays 0 unless a complete HTTP/1.1 head arrived.
struct RawReply {
  int status = 0;           // 0 when no answer came
  nlohmann::json body;      // null when the body was not JSON
  std::string head;         // status line and headers
  std::string raw;          // everything after the headers
  bool reset = false;       // the connection was reset before an answer came
};

int connectTo(int port) {
  // `SOCK_CLOEXEC` keeps the descriptor out of processes started with `popen` later in the tests.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Returns -1 when nobody listens on the loopback port.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` (and `body`, unless `waitForContinue` and the server answers first), then
// reads one answer for at most `timeoutSeconds`.
RawReply exchange(int port, const std::string& request, const std::string& body = {}, bool waitForContinue = false,
                  int timeoutSeconds = 20) {
  RawReply reply;
  int fd = connectTo(port);
  if (fd < 0) return reply;
  // `send` may write only part of the buffer, so it is called until every byte is out.
  // `MSG_NOSIGNAL` turns a peer that closed into an error return instead of a SIGPIPE that would
  // end the test binary.
  auto sendAll = [&](const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  std::string in;
  // Waits at most `ms` for data. It returns false on timeout, on an orderly close (0) or on an
  // error; only a negative `recv`, such as a reset, sets `reply.reset`.
  auto readSome = [&](int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[65536];
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) reply.reset = true;
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
    return true;
  };
  bool ok = sendAll(request);
  if (ok && !body.empty()) {
    // The body is sent only if the first thing read is a 100 interim answer. If the server answers
    // finally instead, the body never goes out and that answer is parsed below.
    if (waitForContinue) {
      readSome(timeoutSeconds * 1000);
      if (in.rfind("HTTP/1.1 100", 0) == 0) {
        // Drops the interim head so the final answer starts at offset 0 of `in`.
        in.erase(0, in.find("\r\n\r\n") + 4);
        ok = sendAll(body);
      }
    } else {
      ok = sendAll(body);
    }
  }
  // A failed send counts as a reset even if an answer is read afterwards.
  if (!ok) reply.reset = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  size_t headEnd = std::string::npos;
  // Reads until the head and `Content-Length` bytes of body are in, or the deadline passes, or the
  // socket closes or errs. For example, a head ending at 100 with length 20 needs at least 124
  // bytes in `in`.
  while (std::chrono::steady_clock::now() < deadline) {
    headEnd = in.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      auto lengthAt = in.find("Content-Length: ");
      // The header is matched case-sensitively with one space, and only before the end of the
      // head. Without a match the body length is 0.
      size_t length = lengthAt < headEnd ? std::stoul(in.substr(lengthAt + 16)) : 0;
      if (in.size() >= headEnd + 4 + length) break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // At least 1 ms is passed because a negative `poll` timeout would wait forever and 0 would not
    // wait at all.
    if (!readSome(static_cast<int>(std::max<int64_t>(1, left.count())))) break;
  }
  ::close(fd);
  // Anything that is not an HTTP/1.1 head, or has no complete head, leaves `status` at 0 and
  // everything else empty.
  if (headEnd == std::string::npos || in.rfind("HTTP/1.1 ", 0) != 0) return reply;
  // The three digits after "HTTP/1.1 " at offsets 9 to 11 are the status code.
  reply.status = std::stoi(in.substr(9, 3));
  reply.head = in.substr(0, headEnd);
  auto lengthAt = in.find("Content-Length: ");
  size_t length = lengthAt < headEnd ? std::stoul(in.substr(lengthAt + 16)) : 0;
  reply.raw = in.substr(headEnd + 4);
  // Parsing does not throw: a body that is not JSON is discarded and becomes null. `raw` keeps
  // everything after the head, including bytes past `Content-Length`.
  reply.body = nlohmann::json::parse(in.substr(headEnd + 4, length), nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

}  // namespace

class TransportTest : public ::testing::Test {
 protected:
  // Each test starts its own server process and signs in a member, alice.
  void SetUp() override { alice = std::make_unique<Api>(server.member("alice")); }
  // Builds only the head, with no `Content-Length`. `headers` must end each line with CRLF, and
  // the last CRLF closes the head.
  std::string post(const std::string& path, const std::string& headers) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice->key() +
           "\r\nContent-Type: application/json\r\n" + headers + "\r\n";
  }
  ServerProcess server;
  std::unique_ptr<Api> alice;
};

TEST_F(TransportTest, RequestsTheLibraryWouldMisreadGetAJsonRefusal) {
  struct Case {
    std::string name;
    std::string request;
    std::string body;
    int status;
  } cases[] = {
      {"length of letters", post("/api/tags", "Content-Length: abc\r\n"), "{}", 400},
      {"length of twenty digits", post("/api/tags", "Content-Length: 12345678901234567890\r\n"), "{}", 400},
      {"negative length", post("/api/tags", "Content-Length: -1\r\n"), "{}", 400},
      {"two different lengths", post("/api/tags", "Content-Length: 2\r\nContent-Length: 3\r\n"), "{}", 400},
      {"length beyond any upload", post("/api/tags", "Content-Length: 99999999999\r\n"), "{}", 413},
      {"not HTTP", "GARBAGE\r\n\r\n", "", 400},
      {"address too long", "GET /api/" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "", 414},
      {"odd path", "GET /%zz/../x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "", 404},
  };
  // Every case uses a fresh connection and must get its status with a JSON object carrying a
  // string `error`. Values such as a length too big for 64 bits or two conflicting lengths get
  // 400, and a huge but readable length gets 413.
  for (const auto& c : cases) {
    auto r = exchange(server.port(), c.request, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.head;
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << c.name << "\n" << r.head;
  }
  // The service still answers after all of them.
  EXPECT_EQ(alice->get("/api/me").status, 200);
}

TEST_F(TransportTest, RangeHeadersThatCannotBeReadAreIgnored) {
  // The full download gives the reference size. Each unreadable range below must fall back to that
  // whole body with status 200.
  auto track = vaelo::test::uploadTrack(*alice, "Ranges.wav", 0.5);
  std::string audio = track["audioUrl"];
  auto whole = vaelo::test::fetch(audio);
  ASSERT_EQ(whole.status, 200);
  // Keeps the path from "/api/" onward so it can be sent raw to the test server's port.
  auto path = audio.substr(audio.find("/api/"));
  for (std::string range : {"bytes=zz", "bytes=5-1", "pages=1-2", "bytes=--"}) {
    auto r = exchange(server.port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range + "\r\n\r\n");
    EXPECT_EQ(r.status, 200) << range << "\n" << r.head;
    EXPECT_NE(r.head.find("Content-Length: " + std::to_string(whole.raw.size())), std::string::npos)
        << range << "\n" << r.head;
  }
  // An unreadable range on a JSON route is ignored as well and the request succeeds.
  auto me = exchange(server.port(), "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice->key() +
                                        "\r\nRange: bytes=zz\r\n\r\n");
  EXPECT_EQ(me.status, 200) << me.head;
  EXPECT_EQ(me.body["user"]["username"], "alice");
}

TEST_F(TransportTest, BodyOverTheLimitIsRefusedWith413WhetherOrNotTheClientAsksFirst) {
  // 17 MiB of spaces is one MiB over the 16 MiB limit.
  std::string big(17u << 20, ' ');  // a JSON body takes 16 MiB at most
  auto headers = "Content-Length: " + std::to_string(big.size()) + "\r\n";
  auto sent = exchange(server.port(), post("/api/tags", headers), big);
  // No reset means all 17 MiB went out and the answer was read without a connection error.
  EXPECT_FALSE(sent.reset);
  EXPECT_EQ(sent.status, 413) << sent.head;
  EXPECT_TRUE(sent.body.is_object() && sent.body["error"].is_string());

  // With `Expect`, `exchange` sends the body only after a 100 reply. Here the server is expected
  // to refuse up front with a JSON 413.
  auto asked = exchange(server.port(), post("/api/tags", headers + "Expect: 100-continue\r\n"), big, true);
  EXPECT_EQ(asked.status, 413) << asked.head;
  EXPECT_TRUE(asked.body.is_object() && asked.body["error"].is_string()) << asked.head << "\n" << asked.raw.substr(0, 300);
}

TEST_F(TransportTest, ASecondServerOnATakenPortRefusesToStart) {
  auto other = std::filesystem::temp_directory_path() / ("vaelo-taken-" + std::to_string(::getpid()));
  // `timeout` bounds a second server that did start, so `fread` cannot block forever. A separate
  // data directory leaves the port as the only clash.
  std::string cmd = "timeout 20 '" + vaelo::test::serverBinary() + "' serve --port " + std::to_string(server.port()) +
                    " --data '" + other.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
  int status = pclose(p);
  std::filesystem::remove_all(other);
  // A run stopped by `timeout` would also exit non-zero, so the absent "listening on" line is what
  // rules out a start. The first server must still answer afterwards.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
  EXPECT_NE(output.find("already in use"), std::string::npos) << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
  EXPECT_EQ(alice->get("/api/me").status, 200);
}

// Large uploads are read from the socket in big blocks past the library; the bytes must land
// whole, the request after the body on the same connection must still be read, and a body
// cut short must publish nothing.
TEST_F(TransportTest, LargeUploadsLandWholeAndLeaveTheConnectionInStep) {
  // Asks for an upload URL for `key` and keeps its path from "/api/" on.
  auto presignedPath = [&](const std::string& key) {
    std::string url = alice->post("/api/tracks/r2-presign", {{"key", key}}).body["url"];
    return url.substr(url.find("/api/"));
  };
  // Searches the object store recursively and returns the bytes of the first file with that name,
  // or nothing when none exists.
  auto stored = [&](const std::string& name) {
    for (auto& e : std::filesystem::recursive_directory_iterator(server.dataDir() / "objects"))
      if (e.path().filename() == name) {
        std::string bytes;
        FILE* f = std::fopen(e.path().c_str(), "rb");
        std::array<char, 65536> buf;
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) bytes.append(buf.data(), n);
        std::fclose(f);
        return std::optional<std::string>(bytes);
      }
    return std::optional<std::string>();
  };
  std::string body(3u << 20, '\0');
  // A 3 MiB patterned body, so a dropped, repeated or misplaced block changes the stored bytes.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
  auto put = [&](const std::string& path, size_t length) {
    return "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };

  // The head, the body and a second request in one write: the library holds the body's first
  // bytes, the socket the rest and the next request.
  std::string me = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice->key() + "\r\n\r\n";
  auto sendAll = [](int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
      auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  int fd = connectTo(server.port());
  ASSERT_GE(fd, 0);
  // Head, body and the next request go out in a single send.
  ASSERT_TRUE(sendAll(fd, put(presignedPath("audio/whole.wav"), body.size()) + body + me));
  std::string answers;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until alice's username appears, which only the `/api/me` answer carries, or until 20
  // seconds pass. Each `poll` waits one second.
  while (answers.find("\"alice\"") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[65536];
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answers.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(answers.substr(0, 12), "HTTP/1.1 200") << answers;
  EXPECT_NE(answers.find("\"size\":" + std::to_string(body.size())), std::string::npos) << answers;
  // Searching from offset 1 skips the first status line and finds the answer to the request that
  // followed the body.
  auto second = answers.find("HTTP/1.1 ", 1);
  ASSERT_NE(second, std::string::npos) << "no answer to the request after the body";
  EXPECT_EQ(answers.substr(second, 12), "HTTP/1.1 200");
  EXPECT_NE(answers.find("\"alice\"", second), std::string::npos);
  // The stored object must be byte-for-byte the body.
  EXPECT_EQ(stored("whole.wav"), body);

  // Two thirds of the body, then the client closes its side.
  auto cutPath = presignedPath("audio/cut.wav");
  fd = connectTo(server.port());
  ASSERT_GE(fd, 0);
  // Sends 2 MiB of the 3 MiB announced, then closes the writing side so the server sees end of
  // input mid-body.
  ASSERT_TRUE(sendAll(fd, put(cutPath, body.size()) + body.substr(0, 2u << 20)));
  ::shutdown(fd, SHUT_WR);
  // Gives the server up to 10 seconds to answer or close before checking that nothing was stored.
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 10000);
  ::close(fd);
  EXPECT_FALSE(stored("cut.wav").has_value());
  // The key is still free for a whole upload.
  auto again = exchange(server.port(), put(cutPath, body.size()), body);
  EXPECT_EQ(again.status, 200) << again.head;
  EXPECT_EQ(stored("cut.wav"), body);
}
