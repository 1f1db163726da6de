#pragma once
// Routing by path segments: "/api/tracks/{id}/versions/{versionId}" captures named segments,
// a last segment "{*rest}" captures the remainder (object keys). Each route says whether it
// needs a member (default yes) and which bodies it takes.
#include "http/context.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

using Handler = std::function<void(Context&)>;

struct RouteOptions {
  bool auth = true;        // resolve the bearer key to a member; 401 without one
  bool multipart = false;  // also accept multipart/form-data (streamed to temp files)
  bool stream = false;     // the handler reads the raw body itself (ctx.reader())
  bool idempotent = false; // a create: a repeat with the same Idempotency-Key answers the first result
};

struct Route {
  std::string method;
  std::vector<std::string> segments;
  Handler handler;
  RouteOptions options;
};

class Router {
 public:
  void get(std::string_view pattern, Handler h, RouteOptions o = {}) { add("GET", pattern, std::move(h), o); }
  void post(std::string_view pattern, Handler h, RouteOptions o = {}) { add("POST", pattern, std::move(h), o); }
  void put(std::string_view pattern, Handler h, RouteOptions o = {}) { add("PUT", pattern, std::move(h), o); }
  void patch(std::string_view pattern, Handler h, RouteOptions o = {}) { add("PATCH", pattern, std::move(h), o); }
  void del(std::string_view pattern, Handler h, RouteOptions o = {}) { add("DELETE", pattern, std::move(h), o); }
  void add(std::string method, std::string_view pattern, Handler handler, RouteOptions options);

  struct Match {
    const Route* route = nullptr;
    Params params;
    bool pathKnown = false;  // some route has this path, with another method
  };
  Match find(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace vaelo::server
