// The document server over real sockets, serving the embedded interface documents.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "documents/document_server.h"
#include "documents/document_table.h"
#include "documents/resolve_document.h"
#include "http_test_client.h"

using namespace vaelo::host;
using vaelo::test::httpGet;
using vaelo::test::RawConnection;

namespace {

// Reads a file of the interface build under VAELO_UI_OUT. The leading "/" is dropped because
// operator/ with an absolute right side would replace the base directory, so "/calendar.html"
// becomes VAELO_UI_OUT/calendar.html.
std::string buildFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(VAELO_UI_OUT) / path.substr(1), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first embedded document whose path starts with `prefix` and ends with `suffix` (a
// chunk's name is shared by its script and its style sheet).
std::string firstWithPrefix(const std::string& prefix, const std::string& suffix = ".js") {
  // Walks the table in its stored order, so the earliest match wins. The size check stops substr
  // from being given a position before the start, which would throw for a path shorter than the
  // suffix.
  for (const auto& d : embeddedDocuments().documents()) {
    std::string_view path = d.path;
    if (path.substr(0, prefix.size()) == prefix && path.size() >= suffix.size() &&
        path.substr(path.size() - suffix.size()) == suffix)
      return std::string(path);
  }
  // An empty string means no document matched both the prefix and the suffix.
  return {};
}

// Each test gets its own server started on port 0, so the system picks a free port, which SetUp
// reads back for the clients.
class DocumentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto error = server.start(0);
    // start returns an engaged value only on failure; the assertion ends SetUp and prints that
    // message.
    ASSERT_FALSE(error) << *error;
    port = server.port();
  }
  DocumentServer server{embeddedDocuments()};
  unsigned port = 0;
};

}  // namespace

TEST_F(DocumentServerTest, AnswersWithTheDocumentAndExactlyItsHeaders) {
  struct Case {
    std::string target;
    std::string document;
    std::string type;
  };
  const std::string main = firstWithPrefix("/assets/main-");
  std::string mainEncoded = main;
  // Replaces the first hyphen with its escape, e.g. "/assets/main-X.js" becomes
  // "/assets/main%2DX.js", so a match proves the server decodes the target before lookup.
  // "/assets/" has no hyphen, so the one replaced is the one after "main".
  mainEncoded.replace(mainEncoded.find('-'), 1, "%2D");
  // Covers extensionless names, a trailing slash, a query with a fragment, an unknown path that
  // falls back to the start page, and an absolute-form target.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/index.html/", "/index.html", "text/html"},
      {"/calendar", "/calendar.html", "text/html"},
      {"/calendar.html?x=1#top", "/calendar.html", "text/html"},
      {"/nothing/here", "/index.html", "text/html"},
      {mainEncoded, main, "text/javascript"},
      {"http://localhost/calendar.html", "/calendar.html", "text/html"},  // absolute form
  };
  for (const auto& c : cases) {
    auto a = httpGet(port, c.target);
    ASSERT_TRUE(a) << c.target;
    EXPECT_EQ(a->status, 200) << c.target;
    EXPECT_EQ(a->header("content-type"), c.type) << c.target;
    EXPECT_EQ(a->header("cache-control"), "no-cache") << c.target;
    EXPECT_FALSE(a->header("content-security-policy")) << c.target;
    // httpGet sends no Accept-Encoding, so every body must be the uncompressed build output.
    EXPECT_TRUE(a->body == buildFile(c.document)) << c.target;
    EXPECT_EQ(a->header("vary"), "Accept-Encoding") << c.target;
    // The interface is never framed by another page.
    EXPECT_EQ(a->header("x-frame-options"), "DENY") << c.target;
    // Any header outside these five fails the case, so a new response header must be added here as
    // well. content-length is allowed but its value is not compared.
    for (const auto& [name, value] : a->headers)
      EXPECT_TRUE(name == "content-type" || name == "cache-control" || name == "content-length" || name == "vary" ||
                  name == "x-frame-options")
          << name;
  }
  std::string cssPath;
  // Ends holding the last style sheet in table order.
  for (const auto& d : embeddedDocuments().documents())
    if (d.type == "text/css") cssPath = d.path;
  // The query must be dropped before lookup, or the start page would come back instead of the
  // style sheet.
  auto a = httpGet(port, cssPath + "?v=2");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->header("content-type"), "text/css");
  EXPECT_TRUE(a->body == buildFile(cssPath));
}

// A client that takes Brotli gets the stored bytes untouched; every other client gets the
// build output byte for byte, and both answers say that they vary by Accept-Encoding.
TEST_F(DocumentServerTest, PassesBrotliThroughAsStoredAndDecompressesForOthers) {
  // A chunk name shared by script and style sheet; the default suffix picks the script.
  const std::string shared = firstWithPrefix("/assets/ui-bits-");
  const Document* stored = embeddedDocuments().find(shared);
  ASSERT_NE(stored, nullptr);
  struct Case {
    std::string acceptEncoding;
    bool brotli;
  };
  // An explicit q=0 refuses br and a bare wildcard accepts it; gzip or identity alone get the
  // plain bytes.
  const std::vector<Case> cases = {
      {"gzip, deflate, br", true}, {"br;q=0", false}, {"gzip", false}, {"*", true}, {"identity", false},
  };
  for (const auto& c : cases) {
    RawConnection conn(port);
    conn.send("GET " + shared + " HTTP/1.1\r\nHost: localhost:1430\r\nAccept-Encoding: " + c.acceptEncoding + "\r\n\r\n");
    auto a = conn.read();
    ASSERT_TRUE(a) << c.acceptEncoding;
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->header("content-type"), "text/javascript");
    EXPECT_EQ(a->header("cache-control"), "no-cache");
    EXPECT_EQ(a->header("vary"), "Accept-Encoding");
    if (c.brotli) {
      EXPECT_EQ(a->header("content-encoding"), "br") << c.acceptEncoding;
      // Compared with the table's compressed bytes exactly, so the server must send them without
      // recompressing.
      EXPECT_TRUE(a->body == stored->compressed) << c.acceptEncoding << ": not the stored bytes";
      // Puts the received bytes in the compressed field of a copy of the stored document, so
      // decompressDocument checks that they decode to the build output.
      Document received{stored->path, stored->type, a->body, stored->size, ""};
      EXPECT_TRUE(decompressDocument(received) == buildFile(shared));
    } else {
      EXPECT_FALSE(a->header("content-encoding")) << c.acceptEncoding;
      EXPECT_TRUE(a->body == buildFile(shared)) << c.acceptEncoding;
    }
  }
  // HEAD names the length of what GET would send in that encoding.
  RawConnection head(port);
  head.send("HEAD " + shared + " HTTP/1.1\r\nAccept-Encoding: br\r\n\r\n");
  // headOnly stops read from waiting for a body that a HEAD answer never carries.
  auto a = head.read(5000, true);
  ASSERT_TRUE(a);
  // The length is that of the stored Brotli bytes, not of the decompressed document.
  EXPECT_EQ(a->header("content-length"), std::to_string(stored->compressed.size()));
}

TEST(DocumentServer, WithoutPassThroughAnswersAsBeforeWhateverTheClientTakes) {
  // With pass-through off, a client asking for br still gets the plain build output, and neither
  // content-encoding nor vary is sent.
  DocumentServer server(embeddedDocuments(), {.brotliPassThrough = false});
  ASSERT_FALSE(server.start(0));
  RawConnection c(server.port());
  c.send("GET /calendar HTTP/1.1\r\nAccept-Encoding: br\r\n\r\n");
  auto a = c.read();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->body == buildFile("/calendar.html"));
  EXPECT_FALSE(a->header("content-encoding"));
  EXPECT_FALSE(a->header("vary"));
}

TEST_F(DocumentServerTest, AnswersEveryMethodAndSkipsRequestBodies) {
  RawConnection c(port);
  // Both requests go out in one write. The server must use Content-Length 11 to skip "hello
  // world", or those bytes would be read as the start of the DELETE line. The method is ignored,
  // so POST and DELETE get the same documents GET would.
  c.send("POST /calendar HTTP/1.1\r\nHost: localhost:1430\r\nContent-Length: 11\r\n\r\nhello world"
         "DELETE / HTTP/1.1\r\nHost: localhost:1430\r\n\r\n");
  auto post = c.read();
  auto del = c.read();
  ASSERT_TRUE(post && del);
  EXPECT_TRUE(post->body == buildFile("/calendar.html"));
  EXPECT_TRUE(del->body == buildFile("/index.html"));

  auto head = httpGet(port, "/", "HEAD");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // The HEAD length is the uncompressed index size because httpGet sends no Accept-Encoding.
  EXPECT_EQ(head->header("content-length"), std::to_string(buildFile("/index.html").size()));
}

TEST_F(DocumentServerTest, OddTargetsNeverBreakTheServer) {
  // Bad or truncated escapes, an encoded NUL, raw and encoded dot segments, a 100000-character
  // name, the asterisk form, non-UTF-8 bytes, an encoded multi-byte character and a doubled slash
  // must all fall back to the start page.
  const std::vector<std::string> targets = {
      "/%", "/%zz", "/%00", "/a%00b", "/../../etc/passwd", "/..%2f..%2fetc%2fpasswd", "/" + std::string(100000, 'a'),
      "*", "/\xff\xfe", "/%E2%80%A6", "//calendar",
  };
  for (const auto& t : targets) {
    auto a = httpGet(port, t);
    // Only the first 40 characters go into failure messages, so the long target does not flood the
    // output.
    ASSERT_TRUE(a) << t.substr(0, 40);
    EXPECT_EQ(a->status, 200);
    EXPECT_TRUE(a->body == buildFile("/index.html")) << t.substr(0, 40);
  }
  // A request head beyond any reasonable size gets the empty 500 and the connection closes.
  {
    RawConnection c(port);
    // Sends (1 << 20) + 10 = 1048586 name characters with no line end. The head can never
    // complete, so the server must refuse it by size rather than wait.
    c.send("GET /" + std::string((1 << 20) + 10, 'b'));
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 500);
    EXPECT_TRUE(a->body.empty());
    EXPECT_TRUE(c.closedByServer());
  }
  // Not HTTP at all.
  {
    RawConnection c(port);
    // A single word with no target or version gets 400.
    c.send("hello\r\n\r\n");
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
  }
  // Still serving.
  auto after = httpGet(port, "/calendar");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->body == buildFile("/calendar.html"));
}

TEST_F(DocumentServerTest, IdleKeepAliveConnectionsDoNotHoldTheServer) {
  RawConnection idle(port);  // connects and never sends anything
  RawConnection kept(port);
  kept.send("GET / HTTP/1.1\r\nHost: localhost:1430\r\n\r\n");
  ASSERT_TRUE(kept.read());  // kept open afterwards, idle
  auto start = std::chrono::steady_clock::now();
  auto a = httpGet(port, "/calendar");
  ASSERT_TRUE(a);
  // One connection that never speaks and one left open after an answer must not delay a third
  // client, which must be answered within 2 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // And the kept connection still works.
  kept.send("GET /calendar HTTP/1.1\r\nHost: localhost:1430\r\n\r\n");
  auto again = kept.read();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->body == buildFile("/calendar.html"));
}

// A page whose own name was rebound to 127.0.0.1 reaches the server with that name: it gets
// an empty 421 and the connection closes.
TEST_F(DocumentServerTest, AnswersOnlyTheLoopbackNames) {
  // Accepted Host values are the name in any letter case, with or without a port, and the IPv4 and
  // IPv6 loopback literals.
  for (std::string host : {"localhost", "localhost:1430", "LocalHost:1430", "127.0.0.1:1430", "[::1]:1430"}) {
    RawConnection c(port);
    c.send("GET /calendar HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    auto a = c.read();
    ASSERT_TRUE(a) << host;
    EXPECT_EQ(a->status, 200) << host;
  }
  struct Case {
    std::string target, host;
  };
  // Refused are a foreign name with or without a port, a name that only begins with localhost, a
  // name that merely contains the loopback address, and an absolute-form target whose own
  // authority is foreign even though Host says localhost.
  for (const auto& c : std::vector<Case>{{"/", "evil.example"},
                                         {"/", "evil.example:1430"},
                                         {"/calendar", "localhost.evil.example:1430"},
                                         {"/", "127.0.0.1.nip.io"},
                                         {"http://evil.example/", "localhost"}}) {
    RawConnection conn(port);
    conn.send("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
    auto a = conn.read();
    ASSERT_TRUE(a) << c.host;
    EXPECT_EQ(a->status, 421) << c.host;
    EXPECT_TRUE(a->body.empty()) << c.host;
    EXPECT_FALSE(a->header("content-type")) << c.host;
    EXPECT_TRUE(conn.closedByServer()) << c.host;
  }
}

// A crowd of sockets that connect and never speak cannot keep the window waiting: when the
// table is full the longest-idle one makes room, and silent ones are dropped soon after.
TEST_F(DocumentServerTest, ACrowdOfSilentConnectionsNeverStarvesANewRequest) {
  // The server runs in this process, so the 600 client sockets and the server's accepted ones
  // count against one descriptor limit. The soft limit is raised to 2000 when the hard limit
  // allows it.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2000 && files.rlim_max >= 2000) {
    files.rlim_cur = 2000;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::unique_ptr<RawConnection>> crowd;
  // 600 connections that connect and never send.
  for (int i = 0; i < 600; ++i) crowd.push_back(std::make_unique<RawConnection>(port));
  auto a = httpGet(port, "/calendar");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  // The silent ones are closed by the server within a few seconds of connecting.
  EXPECT_TRUE(crowd.back()->closedByServer(10000));
  // And a kept-alive client that has been answered is not dropped for being quiet as briefly.
  RawConnection kept(port);
  kept.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(kept.read());
  // Seven seconds of silence after an answer; the connection must still be served afterwards.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  kept.send("GET /calendar HTTP/1.1\r\nHost: localhost\r\n\r\n");
  auto again = kept.read();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

TEST_F(DocumentServerTest, ClosesWhenTheClientAsksOrSpeaksHttp10) {
  RawConnection close(port);
  // An explicit Connection: close must be echoed in the answer's connection header, and the socket
  // must then be closed.
  close.send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  auto a = close.read();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->header("connection"), "close");
  EXPECT_TRUE(close.closedByServer());

  RawConnection old(port);
  // An HTTP/1.0 request without a keep-alive header is closed after its answer too.
  old.send("GET /calendar HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(old.read());
  EXPECT_TRUE(old.closedByServer());
}

// Brotli and identity clients at once, each several documents pipelined on one
// connection: every answer whole, in order, in the encoding its client asked for.
TEST_F(DocumentServerTest, ServesEveryDocumentInParallelLoads) {
  std::vector<std::string> paths;
  // Every embedded path, requested by every client.
  for (const auto& d : embeddedDocuments().documents()) paths.emplace_back(d.path);
  std::vector<std::future<std::string>> loads;
  for (int client = 0; client < 8; ++client) {
    // Eight clients, and the even-numbered ones ask for br.
    bool brotli = client % 2 == 0;
    // paths is captured by value, so each thread owns its copy. The result is empty on success, or
    // a message naming the first path that failed.
    loads.push_back(std::async(std::launch::async, [this, paths, brotli]() -> std::string {
      RawConnection c(port);
      std::string requests;
      for (const auto& p : paths)
        requests += "GET " + p + " HTTP/1.1\r\n" + (brotli ? "Accept-Encoding: br\r\n" : "") + "\r\n";
      c.send(requests);
      for (const auto& p : paths) {
        // Ten seconds per answer, since eight clients load every document at once.
        auto a = c.read(10000);
        if (!a || a->status != 200) return p + ": no answer";
        std::string body = a->body;
        if (brotli) {
          const Document* d = embeddedDocuments().find(p);
          Document received{d->path, d->type, body, d->size, ""};
          // A failed decompression becomes an empty body and so a byte mismatch.
          body = decompressDocument(received).value_or("");
        }
        if (body != buildFile(p)) return p + (brotli ? " (br)" : "") + ": wrong bytes";
      }
      return "";
    }));
  }
  // get() waits for each client thread and shows its failure message.
  for (auto& load : loads) EXPECT_EQ(load.get(), "");
}

TEST_F(DocumentServerTest, ServesLocalhostOverIpv6WhereAvailable) {
  try {
    // The constructor throws runtime_error when the IPv6 loopback cannot be reached, which becomes
    // a skip. This request sends no Host header and is still served.
    RawConnection c(port, AF_INET6);
    c.send("GET /calendar HTTP/1.1\r\n\r\n");
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->body == buildFile("/calendar.html"));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
}

TEST_F(DocumentServerTest, ReportsAPortHeldByAnotherServer) {
  DocumentServer second(embeddedDocuments());
  // A second server on a port that is already held gets an error saying the port is already in
  // use, and it does not report running.
  auto error = second.start(port);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("already in use"), std::string::npos) << *error;
  EXPECT_FALSE(second.running());
  // The first one keeps serving.
  EXPECT_TRUE(httpGet(port, "/"));
}

TEST(DocumentServer, AnswersTheEmpty500WhenNothingIsFound) {
  DocumentTable empty;
  DocumentServer server(empty);
  ASSERT_FALSE(server.start(0));
  // With an empty table not even the start page is found, so the answer is 500 with no body and
  // neither content-type nor cache-control.
  auto a = httpGet(server.port(), "/");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 500);
  EXPECT_TRUE(a->body.empty());
  EXPECT_FALSE(a->header("content-type"));
  EXPECT_FALSE(a->header("cache-control"));
}
