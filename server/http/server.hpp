#pragma once
// The HTTP front: cpp-httplib with a thread pool sized for hundreds of open connections, a
// short keep-alive and read timeout so idle and half-sent connections give their thread back;
// every request goes through one dispatcher that answers CORS, resolves the member and turns
// refusals into JSON errors. Lengths the library would misread are refused before it reads.
#include "app.hpp"
#include "http/router.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vaelo::server {

inline constexpr int kThreadPoolSize = 768;
inline constexpr int kListenBacklog = 1024;
inline constexpr int kReadTimeoutSeconds = 5;
inline constexpr uint64_t kMaxPayloadBytes = kMaxUploadBytes + (1u << 20);

class HttpServer {
 public:
  HttpServer(App& app, Router& router);
  int bind(const std::string& host, int port);  // returns the bound port (port 0 picks one)
  void run();                                   // blocks until stop()
  void stop() { server_.stop(); }

 private:
  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void applyCors(const httplib::Request& req, httplib::Response& res) const;
  // A status and text when the Content-Length header cannot be honoured.
  std::optional<std::pair<int, std::string>> declaredLengthRefusal(const httplib::Request& req) const;
  uint64_t bodyLimit(const httplib::Request& req) const;  // the body limit of the route asked for
  App& app_;
  Router& router_;
  httplib::Server server_;
  bool binding_ = false;
  int listenFd_ = -1;
};

// The member behind "Authorization: Bearer <key>", or none (api/auth.cpp).
std::optional<Member> authenticate(App& app, const httplib::Request& req);
void sendError(httplib::Response& res, int status, const std::string& message,
               const nlohmann::json& extra = nlohmann::json::object());

}  // namespace vaelo::server
