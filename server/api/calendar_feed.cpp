// The member's calendar as a private iCalendar feed for any calendar program: the address
// (shown with a note when only this machine can reach it), a new address that ends the old
// one, and the feed itself, read with the address's secret alone.
#include "api/routes.hpp"
#include "domain/calendar_feed.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <build_settings.h>

namespace vaelo::server {

namespace {

void sendAddress(Context& ctx, const std::string& token) {
  auto origin = ctx.app.publicOrigin();
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.send({{"feed", {{"url", origin + calendarFeedPath(token)}, {"localOnly", originIsLoopback(origin)}}}});
}

void serveFeed(Context& ctx) {
  auto token = calendarFeedTokenOf(ctx.param("file"));
  auto db = ctx.app.db.lease();
  auto owner = calendarFeedOwner(*db, token);
  if (!owner) throw HttpError(404, "This calendar address is no longer in use.");
  auto name = db->queryOne<std::string>("SELECT display_name FROM users WHERE id = ?", *owner).value_or("");
  auto body = writeCalendar(
      loadCalendarFeed(*db, *owner, name.empty() ? std::string(settings::kProductName)
                                                 : std::string(settings::kProductName) + " · " + name));
  // Calendar programs poll; an unchanged calendar costs them a 304.
  auto etag = "\"" + sha256Hex(body).substr(0, 32) + "\"";
  ctx.res.set_header("ETag", etag);
  ctx.res.set_header("Cache-Control", "private, no-cache");
  ctx.res.set_header("Referrer-Policy", "no-referrer");
  ctx.res.set_header("X-Robots-Tag", "noindex");
  if (ctx.req.get_header_value("If-None-Match") == etag) {
    ctx.res.status = 304;
    return;
  }
  ctx.res.set_header("Content-Disposition", "inline; filename=\"vaelo.ics\"");
  ctx.sendText(std::move(body), "text/calendar; charset=utf-8");
}

}  // namespace

void registerCalendarFeedRoutes(Router& r) {
  r.get("/api/calendar/feed", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    sendAddress(ctx, calendarFeedToken(*db, ctx.app.presigner, ctx.me().id, ctx.me().uid));
  });
  r.post("/api/calendar/feed", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    sendAddress(ctx, renewCalendarFeedToken(*db, ctx.app.presigner, ctx.me().id, ctx.me().uid));
  }, {.idempotent = true});
  r.get("/api/calendar/feed/{file}", serveFeed, {.auth = false});
}

}  // namespace vaelo::server
