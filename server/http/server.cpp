#include "http/server.hpp"

#include "http/error.hpp"
#include "http/idempotency.hpp"

#include <iostream>

namespace vaelo::server {

void sendError(httplib::Response& res, int status, const std::string& message, const nlohmann::json& extra) {
  res.status = status;
  res.content_length_ = 0;
  res.content_provider_ = nullptr;
  res.content_provider_resource_releaser_ = nullptr;
  res.is_chunked_content_provider_ = false;
  auto body = extra.is_object() ? extra : nlohmann::json::object();
  body["error"] = message;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

HttpServer::HttpServer(App& app, Router& router) : app_(app), router_(router) {
  server_.new_task_queue = [] { return new httplib::ThreadPool(kThreadPoolSize); };
  server_.set_keep_alive_timeout(2);
  server_.set_keep_alive_max_count(10000);
  server_.set_read_timeout(60);
  server_.set_write_timeout(60);
  server_.set_tcp_nodelay(true);
  // Bodies are limited per route (16 MiB JSON, 2 GiB uploads); this is only the outer bound.
  server_.set_payload_max_length(kMaxUploadBytes + (1u << 20));

  auto plain = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); };
  auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    handle(req, res, &reader);
  };
  server_.Get(".*", plain);
  server_.Options(".*", plain);
  server_.Post(".*", withBody);
  server_.Put(".*", withBody);
  server_.Patch(".*", withBody);
  server_.Delete(".*", withBody);
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "Something went wrong on the server.");
  });
}

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) return server_.bind_to_any_port(host);
  return server_.bind_to_port(host, port) ? port : -1;
}

void HttpServer::run() { server_.listen_after_bind(); }

void HttpServer::applyCors(const httplib::Request& req, httplib::Response& res) const {
  auto origin = req.get_header_value("Origin");
  res.set_header("Vary", "Origin");
  if (origin.empty()) return;
  for (const auto& allowed : app_.config.corsOrigins) {
    if (allowed == origin) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges, Content-Disposition");
      return;
    }
  }
}

void HttpServer::handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
  applyCors(req, res);
  // Ranges are answered by the media route itself; httplib must not slice other answers.
  const_cast<httplib::Request&>(req).ranges.clear();

  if (req.method == "OPTIONS") {
    if (res.has_header("Access-Control-Allow-Origin")) {
      res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, x-vaelo-workspace, Range, Idempotency-Key");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
    return;
  }

  auto match = router_.find(req.method, req.path);
  if (!match.route) {
    if (match.pathKnown) sendError(res, 405, "This address does not take " + req.method + " requests.");
    else sendError(res, 404, "Not found.");
    return;
  }
  // HTTP/1.1: a request with neither Content-Length nor chunked coding has an empty body.
  // Asking the library to read one would wait for the client to close the connection.
  auto coding = req.get_header_value("Transfer-Encoding");
  bool hasBody = req.has_header("Content-Length") || coding.find("chunked") != std::string::npos ||
                 coding.find("Chunked") != std::string::npos;
  Context ctx(app_, req, res, std::move(match.params), hasBody ? reader : nullptr);
  std::optional<IdempotencyClaim> claim;
  try {
    const auto& options = match.route->options;
    if (options.auth) {
      ctx.member = authenticate(app_, req);
      if (!ctx.member) throw HttpError(401, "Your connection key is missing or no longer valid.");
    }
    if (!options.stream) ctx.loadBody(options.multipart);
    if (options.idempotent && ctx.member && req.has_header("Idempotency-Key")) {
      auto key = req.get_header_value("Idempotency-Key");
      if (auto first = claimIdempotencyKey(app_.db, ctx.member->id, key, req.method + " " + req.path)) {
        res.status = first->status;
        res.set_header("Idempotent-Replayed", "true");
        res.set_content(first->body, "application/json; charset=utf-8");
        return;
      }
      claim.emplace(app_.db, ctx.member->id, key);
    }
    match.route->handler(ctx);
    if (claim) claim->finish(res.status, ctx.sentBody().get());
  } catch (const HttpError& e) {
    for (const auto& [name, value] : e.headers()) res.set_header(name, value);
    sendError(res, e.status(), e.what(), e.extra());
  } catch (const nlohmann::json::exception& e) {
    sendError(res, 400, "The request body has a value of the wrong type.");
  } catch (const std::exception& e) {
    std::cerr << "vaelo-server: " << req.method << " " << req.path << ": " << e.what() << std::endl;
    sendError(res, 500, "Something went wrong on the server.");
  }
}

}  // namespace vaelo::server
