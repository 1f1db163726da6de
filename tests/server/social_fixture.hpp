#pragma once
// Shared pieces of the sharing, messaging and member-feature tests: one server with three
// members, tracks uploaded the way the program uploads them, a browser-like visitor for the
// public pages, and direct database edits for moving time forward.
#include "harness.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace vaelo::test {

// One server with the members alice, bob and carol for a whole test suite; each suite
// (the template argument) gets a server of its own.
template <class Suite>
class ThreeMemberSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<ServerProcess>();
    alice = std::make_unique<Api>(server->member("alice"));
    bob = std::make_unique<Api>(server->member("bob"));
    carol = std::make_unique<Api>(server->member("carol"));
  }
  static void TearDownTestSuite() {
    alice.reset();
    bob.reset();
    carol.reset();
    server.reset();
  }
  static inline std::unique_ptr<ServerProcess> server;
  static inline std::unique_ptr<Api> alice, bob, carol;
};

inline std::string uploadTrackId(const Api& api, const std::string& name, httplib::Headers headers = {}) {
  httplib::Client cli("127.0.0.1", api.port());
  headers.emplace("Authorization", "Bearer " + api.key());
  httplib::MultipartFormDataItems items = {{"file", makeWav(0.5), name + ".wav", "audio/wav"}};
  auto res = cli.Post("/api/tracks/upload", headers, items);
  if (!res || res->status != 200) throw std::runtime_error("upload failed: " + (res ? res->body : std::string("no answer")));
  return nlohmann::json::parse(res->body)["track"]["id"];
}

// Runs SQL against the server's database (time travel for expiry tests).
inline void sql(const ServerProcess& server, const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server.dataDir() / "vaelo.db").string().c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A browser without a key: keeps the cookies the pages set.
class Visitor {
 public:
  explicit Visitor(int port) : port_(port) {}
  Reply get(const std::string& path) { return request("GET", path, "", ""); }
  Reply post(const std::string& path, const std::string& body = "",
             const std::string& type = "application/x-www-form-urlencoded") {
    return request("POST", path, body, type);
  }

 private:
  Reply request(const std::string& method, const std::string& path, const std::string& body, const std::string& type) {
    httplib::Client cli("127.0.0.1", port_);
    httplib::Headers headers;
    std::string jar;
    for (const auto& [k, v] : cookies_) jar += (jar.empty() ? "" : "; ") + k + "=" + v;
    if (!jar.empty()) headers.emplace("Cookie", jar);
    auto res = method == "GET" ? cli.Get(path, headers) : cli.Post(path, headers, body, type);
    Reply r;
    if (!res) return r;
    r.status = res->status;
    r.raw = res->body;
    r.headers = res->headers;
    r.body = nlohmann::json::parse(r.raw, nullptr, false);
    if (r.body.is_discarded()) r.body = nullptr;
    auto range = res->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
      auto v = it->second.substr(0, it->second.find(';'));
      auto eq = v.find('=');
      cookies_[v.substr(0, eq)] = v.substr(eq + 1);
    }
    return r;
  }
  int port_;
  std::map<std::string, std::string> cookies_;
};

inline int count(const nlohmann::json& list, const std::string& type) {
  int n = 0;
  for (const auto& item : list)
    if (item["type"] == type) ++n;
  return n;
}

}  // namespace vaelo::test
