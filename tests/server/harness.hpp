#pragma once
// Test harness: a real `vaelo-server serve --port 0 --data <temp dir>` per fixture, and a
// small client that speaks to it as the interface does (bearer key, JSON bodies).
//
//   ServerProcess server;                      // starts, waits for "listening on", stops at the end
//   Api alice = server.member("alice");        // add-member + onboarding, with its key
//   auto r = alice.post("/api/tags", {{"name", "Lo-fi"}});
//   EXPECT_EQ(r.status, 200); r.body["tag"]["id"] …
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace vaelo::test {

struct Reply {
  int status = 0;
  nlohmann::json body;  // null when the answer was not JSON
  std::string raw;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

class Api {
 public:
  Api(int port, std::string key) : port_(port), key_(std::move(key)) {}
  Reply get(const std::string& path, httplib::Headers extra = {}) const;
  Reply del(const std::string& path) const;
  Reply post(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const;
  Reply patch(const std::string& path, const nlohmann::json& body) const;
  Reply put(const std::string& path, const nlohmann::json& body) const;
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& contentType, httplib::Headers extra = {}) const;
  Reply multipart(const std::string& path, const httplib::MultipartFormDataItems& items) const;
  const std::string& key() const { return key_; }
  int port() const { return port_; }

 private:
  int port_;
  std::string key_;
};

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extraArgs = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs another subcommand on the same data folder and returns its standard output.
  std::string command(const std::vector<std::string>& args) const;
  std::string addMember(const std::string& name) const;  // the new key
  Api member(const std::string& username);                 // added and onboarded
  Api anonymous() const { return Api(port_, ""); }
  void restart();
  void kill();  // SIGKILL, as a crash or power cut would end it; restart() brings it back

 private:
  void start();
  void stop();
  std::vector<std::string> extraArgs_;
  std::filesystem::path dataDir_;
  int pid_ = -1;
  int port_ = 0;
};

// Uploads a generated WAV the way the program does (presign, PUT, finalize); the new track.
nlohmann::json uploadTrack(const Api& api, const std::string& filename, double seconds = 1.0);
// PUT of raw bytes to an absolute presigned address, without a key.
Reply putTo(const std::string& url, const std::string& bytes);
// GET of an absolute address (media), without a key.
Reply fetch(const std::string& url, httplib::Headers headers = {});

std::string serverBinary();
std::filesystem::path vectorsDir();
// A short valid WAV file (mono, 16-bit) of the given length.
std::string makeWav(double seconds, int sampleRate = 8000);
// A tiny valid PNG.
std::string tinyPng();

}  // namespace vaelo::test
