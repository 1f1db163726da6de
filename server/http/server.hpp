#pragma once
// The HTTP front: cpp-httplib with a thread pool sized for dozens of keep-alive clients and a
// short keep-alive so idle connections give their thread back; every request goes through
// one dispatcher that answers CORS, resolves the member and turns refusals into JSON errors.
#include "app.hpp"
#include "http/router.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vaelo::server {

inline constexpr int kThreadPoolSize = 128;

class HttpServer {
 public:
  HttpServer(App& app, Router& router);
  int bind(const std::string& host, int port);  // returns the bound port (port 0 picks one)
  void run();                                   // blocks until stop()
  void stop() { server_.stop(); }

 private:
  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void applyCors(const httplib::Request& req, httplib::Response& res) const;
  App& app_;
  Router& router_;
  httplib::Server server_;
};

// The member behind "Authorization: Bearer <key>", or none (api/auth.cpp).
std::optional<Member> authenticate(App& app, const httplib::Request& req);
void sendError(httplib::Response& res, int status, const std::string& message,
               const nlohmann::json& extra = nlohmann::json::object());

}  // namespace vaelo::server
