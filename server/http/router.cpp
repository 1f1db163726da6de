/*
 * Matches a method and path against the routes in the order they were added, and the first route
 * whose segments and method both fit wins. A literal segment must equal the path's segment, {name}
 * takes one non-empty segment, and {*name} takes the rest of the path joined with slashes.
 * Handlers are wrapped so that rule and storage errors reach the server as HttpError.
 */
#include "http/router.hpp"

#include "http/error.hpp"

namespace vaelo::server {

namespace {
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  // A path that does not start with / gives no segments. "/" gives one empty segment, and "/a/"
  // gives "a" followed by an empty segment.
  size_t start = 1;
  if (path.empty() || path.front() != '/') return out;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
}  // namespace

void Router::add(std::string method, std::string_view pattern, Handler handler, RouteOptions options) {
  // A rule's refusal becomes the handler's, so the server answers both alike.
  auto checked = [handler = std::move(handler)](Context& ctx) {
    try {
      handler(ctx);
    } catch (const domain::Error& e) {
      throw httpErrorOf(e);
    } catch (const StorageError& e) {
      throw HttpError(statusOf(e.kind()), e.what());
    }
  };
  Route r{std::move(method), {}, std::move(checked), options};
  for (auto s : split(pattern)) r.segments.emplace_back(s);
  routes_.push_back(std::move(r));
}

Router::Match Router::find(std::string_view method, std::string_view path) const {
  Match result;
  auto parts = split(path);
  for (const auto& route : routes_) {
    Params params;
    bool matched = true;
    size_t i = 0;
    for (; i < route.segments.size(); ++i) {
      const auto& seg = route.segments[i];
      // For example, the pattern /files/{*path} on /files/a/b gives path = "a/b". At least one
      // segment must remain for the wildcard, even an empty one.
      if (seg.size() > 3 && seg.rfind("{*", 0) == 0) {
        if (i >= parts.size()) {
          matched = false;
          break;
        }
        std::string rest;
        for (size_t k = i; k < parts.size(); ++k) {
          if (k > i) rest.push_back('/');
          rest.append(parts[k]);
        }
        params.emplace_back(seg.substr(2, seg.size() - 3), std::move(rest));
        i = parts.size();
        break;
      }
      if (i >= parts.size()) {
        matched = false;
        break;
      }
      if (seg.size() > 2 && seg.front() == '{') {
        if (parts[i].empty()) {
          matched = false;
          break;
        }
        params.emplace_back(seg.substr(1, seg.size() - 2), std::string(parts[i]));
      } else if (seg != parts[i]) {
        matched = false;
        break;
      }
    }
    if (!matched || i != parts.size()) continue;
    // HEAD is served by a GET route. A path that fits a route with another method only sets
    // pathKnown, and the search goes on.
    if (route.method != method && !(method == "HEAD" && route.method == "GET")) {
      result.pathKnown = true;
      continue;
    }
    result.route = &route;
    result.params = std::move(params);
    return result;
  }
  return result;
}

}  // namespace vaelo::server
