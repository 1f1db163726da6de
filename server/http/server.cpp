#include "http/server.hpp"

#include "http/error.hpp"
#include "http/idempotency.hpp"
#include "http/socket_body.hpp"
#include "util/disk_full.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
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

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The library's own answers (a request line it cannot read, a body over its bound) come bare;
// the interface reads the `error` of every refusal.
std::string bareRefusalText(int status) {
  switch (status) {
    case 400: return "The request could not be read.";
    case 404: return "Not found.";
    case 408: return "The request took too long to arrive.";
    case 413: return "The request body is too large.";
    case 414: return "The address is too long.";
    case 416: return "That range is outside the file.";
    case 431: return "The request headers are too large.";
    default: return status >= 500 ? "Something went wrong on the server." : "The request could not be answered.";
  }
}

}  // namespace

HttpServer::HttpServer(App& app, Router& router) : app_(app), router_(router) {
  // One connection holds one thread while it is open, so the pool is sized for hundreds of idle
  // or slow connections beside the busy ones; a half-sent request gives its thread back after
  // kReadTimeoutSeconds instead of a minute.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kThreadPoolSize); };
  server_.set_keep_alive_timeout(2);
  server_.set_keep_alive_max_count(10000);
  server_.set_read_timeout(kReadTimeoutSeconds);
  server_.set_write_timeout(30);
  server_.set_tcp_nodelay(true);
  // Bodies are limited per route (16 MiB JSON, 2 GiB uploads); this is only the outer bound.
  server_.set_payload_max_length(kMaxPayloadBytes);
  // The library's default adds SO_REUSEPORT, which lets a second server bind a taken port and
  // quietly split the traffic; SO_REUSEADDR alone still allows a quick restart.
  server_.set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (binding_) listenFd_ = sock;
  });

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
  // Runs before the library reads a body: a length it cannot read would be taken as 0 (letters)
  // or drained byte by byte for minutes (twenty digits).
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A page whose name was rebound to this machine reaches us with its own name as the Host:
    // nothing is answered to it, whatever the route (a request without a Host is no browser's).
    if (req.has_header("Host") && !app_.acceptsHost(req.get_header_value("Host"))) {
      res.set_header("Connection", "close");
      sendError(res, 421, "This server does not answer to that host name.");
      return httplib::Server::HandlerResponse::Handled;
    }
    auto refusal = declaredLengthRefusal(req);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    applyCors(req, res);
    // The body, if any, was not read: the connection cannot carry another request.
    res.set_header("Connection", "close");
    sendError(res, refusal->first, refusal->second);
    return httplib::Server::HandlerResponse::Handled;
  });
  // A client that asks first learns of a body over the route's limit before sending it.
  server_.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    auto length = req.get_header_value("Content-Length");
    if (allDigits(length) && length.size() < 20 && std::stoull(length) > bodyLimit(req)) {
      // The body of this refusal is filled in by the error handler: on this path the library
      // writes only what went through it.
      applyCors(req, res);
      res.status = 413;
      return 413;
    }
    return 100;
  });
  server_.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                        httplib::Response& res) {
    if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 416 && (req.method == "GET" || req.method == "HEAD")) {
      // The library refuses a Range header it cannot parse before any route sees it; a range
      // that cannot be read is ignored instead, and the whole answer sent.
      res.status = 200;
      handle(req, res, nullptr);
      return httplib::Server::HandlerResponse::Handled;
    }
    applyCors(req, res);
    sendError(res, res.status, bareRefusalText(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
}

std::optional<std::pair<int, std::string>> HttpServer::declaredLengthRefusal(const httplib::Request& req) const {
  auto count = req.get_header_value_count("Content-Length");
  if (count == 0) return std::nullopt;
  bool differ = false, tooLarge = false;
  auto first = req.get_header_value("Content-Length");
  for (size_t i = 0; i < count; ++i) {
    auto length = req.get_header_value("Content-Length", i);
    // Twenty digits and more do not fit in 64 bits.
    if (!allDigits(length) || length.size() >= 20)
      return std::make_pair(400, std::string("The Content-Length header must be a byte count."));
    tooLarge = tooLarge || std::stoull(length) > kMaxPayloadBytes;
    differ = differ || length != first;
  }
  if (tooLarge) return std::make_pair(413, std::string("The request body is too large."));
  if (differ) return std::make_pair(400, std::string("The request has two different Content-Length headers."));
  return std::nullopt;
}

uint64_t HttpServer::bodyLimit(const httplib::Request& req) const {
  auto match = router_.find(req.method, req.path);
  if (!match.route) return kMaxJsonBody;
  if (match.route->options.stream) return kMaxUploadBytes;
  if (match.route->options.multipart &&
      req.get_header_value("Content-Type").find("multipart/form-data") != std::string::npos)
    return kMaxUploadBytes;
  return kMaxJsonBody;
}

int HttpServer::bind(const std::string& host, int port) {
  binding_ = true;
  listenFd_ = -1;
  int bound = port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
  binding_ = false;
  if (bound < 0) return -1;
  // The library listens with a backlog of 5: a burst of new connections beyond it is refused
  // and retried by clients a second later. Listening again only raises the bound.
  if (listenFd_ >= 0) ::listen(listenFd_, kListenBacklog);
  return bound;
}

void HttpServer::run() { server_.listen_after_bind(); }

void HttpServer::applyCors(const httplib::Request& req, httplib::Response& res) const {
  auto origin = req.get_header_value("Origin");
  res.set_header("Vary", "Origin");
  if (origin.empty()) return;
  for (const auto& allowed : app_.http.corsOrigins) {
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
  // Uploads are read in large blocks rather than the library's 4 KB.
  std::optional<httplib::ContentReader> blocks;
  if (hasBody && reader) blocks.emplace(largeBlockReader(req, *reader, kReadTimeoutSeconds));
  Context ctx(app_, req, res, std::move(match.params), blocks ? &*blocks : nullptr);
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
    if (claim) {
      // The work is done and answered; a full disk only costs the kept copy of the answer.
      try {
        claim->finish(res.status, ctx.sentBody().get());
      } catch (const DiskFull&) {
      }
    }
  } catch (const HttpError& e) {
    for (const auto& [name, value] : e.headers()) res.set_header(name, value);
    sendError(res, e.status(), e.what(), e.extra());
  } catch (const DiskFull& e) {
    sendError(res, 507, kDiskFullText);
  } catch (const nlohmann::json::exception& e) {
    sendError(res, 400, "The request body has a value of the wrong type.");
  } catch (const std::exception& e) {
    std::cerr << "vaelo-server: " << req.method << " " << req.path << ": " << e.what() << std::endl;
    sendError(res, 500, "Something went wrong on the server.");
  }
}

}  // namespace vaelo::server
