// The member's calendar. Entries the member writes have source "event"; entries the service
// adds itself (follow-up reminders of shares) carry their own source and are read-only here.
// Google sync needs the online service: this edition reports it as not connected.
#include "api/routes.hpp"
#include "util/time.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <ctime>
#include <regex>

namespace vaelo::server {

namespace {

// These are the only accepted event types, and the comparison is exact. readFields falls back to
// "custom".
const char* const kTypes[] = {"release", "deadline", "tour", "followup", "custom"};

// eventJson reads columns by position in kEventSelect order. A remind_days value that does not
// parse, or is not an array, is reported as an empty list.
nlohmann::json eventJson(Statement& st) {
  auto opt = [&](int col) { return st.isNull(col) ? nlohmann::json(nullptr) : nlohmann::json(st.text(col)); };
  auto remind = nlohmann::json::parse(st.view(8), nullptr, false);
  return {{"id", st.text(0)},        {"title", st.text(1)},    {"type", st.text(2)},
          {"color", opt(3)},         {"startDate", st.text(4)}, {"client", opt(5)},
          {"notes", opt(6)},         {"source", st.text(7)},   {"remindDaysBefore", remind.is_array() ? remind : nlohmann::json::array()},
          {"createdAt", st.text(9)}, {"updatedAt", st.text(10)}};
}

// The text ends with "WHERE " so each caller can append its own condition. Its column order must
// match the indexes used in eventJson.
constexpr const char* kEventSelect =
    "SELECT uid, title, type, color, start_date, client, notes, source, remind_days, created_at, updated_at FROM "
    "calendar_events WHERE ";

// Steps once without checking the result, so it expects a row. The callers pass a row just
// inserted, or one checked by requireOwnEvent.
nlohmann::json loadEvent(Connection& db, int64_t id) {
  auto& st = db.prepare(std::string(kEventSelect) + "id = ?");
  st.bind(id);
  st.step();
  auto e = eventJson(st);
  st.reset();
  return e;
}

// Years run from 1900 to 9999. February gains a day in leap years: 2024-02-29 and 2000-02-29 pass,
// while 1900-02-29 fails because 1900 is divisible by 100 but not by 400.
bool validDay(int y, int m, int d) {
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
  return d <= max;
}

// "YYYY-MM-DD" or a longer ISO time; the first ten characters must be a real day.
std::string checkedStartDate(const std::string& text) {
  // Text shorter than ten characters fails the pattern. Longer text must also pass canonicalIso.
  // The text is returned as given, so start_date holds either a bare day or a full time, and both
  // sort as strings.
  static const std::regex kDay("^(\\d{4})-(\\d{2})-(\\d{2})$");
  std::smatch m;
  std::string day = text.substr(0, 10);
  if (!std::regex_match(day, m, kDay) || !validDay(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])))
    badRequest("“startDate” must be a date written YYYY-MM-DD.");
  if (text.size() > 10 && !canonicalIso(text)) badRequest("“startDate” must be a date written YYYY-MM-DD.");
  return text;
}

// An absent field, a null and a blank string all become nullopt. For example, "  " gives nullopt
// and " Acme " gives "Acme".
std::optional<std::string> trimmedOrNull(const std::optional<std::optional<std::string>>& v) {
  if (!v || !*v) return std::nullopt;
  auto t = trimJs(**v);
  if (t.empty()) return std::nullopt;
  return t;
}

// For each member, the outer optional tells whether the field was given. For client, notes and
// color, the inner optional holds the new value, or nullopt to clear the column.
struct EventFields {
  std::optional<std::string> title, type, startDate, remind;
  std::optional<std::optional<std::string>> client, notes, color;
};

// When creating, title, type, startDate and remind are always filled, which the insert relies on
// when it dereferences them. When patching, only the fields present in the request are filled.
EventFields readFields(Context& ctx, bool creating) {
  auto f = creating ? ctx.createFields() : ctx.fields();
  EventFields e;
  if (creating || f.has("title")) {
    auto t = trimJs(f.requireText("title", 200));
    if (t.empty()) badRequest("An event needs a title.");
    e.title = t;
  }
  if (creating || f.has("type")) {
    // When text yields nothing, the type becomes "custom".
    auto t = f.text("type", 20).value_or("custom");
    bool known = false;
    for (auto* k : kTypes) known = known || t == k;
    if (!known) badRequest("“type” must be one of release, deadline, tour, followup or custom.");
    e.type = t;
  }
  if (creating || f.has("startDate")) e.startDate = checkedStartDate(f.requireText("startDate", 40));
  if (f.has("client")) e.client = trimmedOrNull(f.nullableText("client", 200));
  if (f.has("notes")) e.notes = trimmedOrNull(f.nullableText("notes", 5000));
  if (f.has("color")) {
    auto c = trimmedOrNull(f.nullableText("color", 20));
    // The colour is accepted with three or six hex digits, such as #abc or #6366f1. A blank or
    // null colour clears it.
    static const std::regex kColour("^#[0-9a-fA-F]{3}([0-9a-fA-F]{3})?$");
    if (c && !std::regex_match(*c, kColour)) badRequest("“color” must be a colour such as #6366f1.");
    e.color = c;
  }
  // Each reminder is range-checked as a 64-bit integer before being narrowed to int. [7, 1] is
  // stored as the text "[7,1]". If the list is absent, a new event gets "[]" and an edited one
  // keeps its value.
  if (auto* list = f.array("remindDaysBefore")) {
    if (list->size() > 10) badRequest("“remindDaysBefore” holds at most 10 reminders.");
    std::vector<int> days;
    for (const auto& d : *list) {
      if (!d.is_number_integer() || d.get<int64_t>() < 0 || d.get<int64_t>() > 365)
        badRequest("“remindDaysBefore” must list whole numbers of days from 0 to 365.");
      days.push_back(d.get<int>());
    }
    e.remind = nlohmann::json(days).dump();
  } else if (creating) {
    e.remind = "[]";
  }
  return e;
}

// An event the member does not own returns 404. The member's own entries whose source is not
// "event" return 403.
int64_t requireOwnEvent(Connection& db, const std::string& uid, int64_t memberId) {
  auto& st = db.prepare("SELECT id, source FROM calendar_events WHERE uid = ? AND owner_id = ?");
  st.bind(uid, memberId);
  if (!st.step()) throw HttpError(404, "Event not found.");
  auto id = st.i64(0);
  bool own = st.view(1) == "event";
  st.reset();
  if (!own) throw HttpError(403, "vaelo added this entry itself, so it can’t be changed here.");
  return id;
}

}  // namespace

void registerCalendarRoutes(Router& r) {
  r.get("/api/calendar", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    // Events are ordered by start_date as text, then by id.
    auto& st = db->prepare(std::string(kEventSelect) + "owner_id = ? ORDER BY start_date, id");
    st.bind(ctx.me().id);
    auto list = nlohmann::json::array();
    while (st.step()) list.push_back(eventJson(st));
    ctx.send({{"events", list}});
  });
  r.post("/api/calendar", [](Context& ctx) {
    auto e = readFields(ctx, true);
    auto db = ctx.app.db.lease();
    auto now = nowIso();
    // source is always 'event' for entries written here. value_or(std::nullopt) stores unset
    // clearable fields as NULL.
    db->prepare(
          "INSERT INTO calendar_events (uid, owner_id, title, type, color, start_date, client, notes, remind_days, "
          "source, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'event', ?, ?)")
        .bind(newId("evt"), ctx.me().id, *e.title, *e.type, e.color.value_or(std::nullopt), *e.startDate,
              e.client.value_or(std::nullopt), e.notes.value_or(std::nullopt), *e.remind, now, now)
        .run();
    ctx.send({{"event", loadEvent(*db, db->lastInsertRowId())}});
  }, {.idempotent = true});
  r.patch("/api/calendar/{id}", [](Context& ctx) {
    auto e = readFields(ctx, false);
    auto db = ctx.app.db.lease();
    Transaction tx(*db);
    auto id = requireOwnEvent(*db, ctx.param("id"), ctx.me().id);
    // The helper binds the value first and the row id second, matching every UPDATE below.
    auto set = [&](const char* sql, const std::optional<std::string>& v) { db->prepare(sql).bind(v, id).run(); };
    if (e.title) set("UPDATE calendar_events SET title = ? WHERE id = ?", e.title);
    if (e.type) set("UPDATE calendar_events SET type = ? WHERE id = ?", e.type);
    if (e.startDate) set("UPDATE calendar_events SET start_date = ? WHERE id = ?", e.startDate);
    if (e.remind) set("UPDATE calendar_events SET remind_days = ? WHERE id = ?", e.remind);
    // *e.client is the inner optional, so a cleared client binds NULL.
    if (e.client) set("UPDATE calendar_events SET client = ? WHERE id = ?", *e.client);
    if (e.notes) set("UPDATE calendar_events SET notes = ? WHERE id = ?", *e.notes);
    if (e.color) set("UPDATE calendar_events SET color = ? WHERE id = ?", *e.color);
    // Each edit is a new revision for calendar programs subscribed to the feed.
    set("UPDATE calendar_events SET updated_at = ?, sequence = sequence + 1 WHERE id = ?", nowIso());
    tx.commit();
    ctx.send({{"event", loadEvent(*db, id)}});
  });
  // Only the member's own "event" entries can be deleted. requireOwnEvent refuses service-added
  // entries with 403.
  r.del("/api/calendar/{id}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto id = requireOwnEvent(*db, ctx.param("id"), ctx.me().id);
    db->prepare("DELETE FROM calendar_events WHERE id = ?").bind(id).run();
    ctx.ok();
  });

  r.get("/api/google/status", [](Context& ctx) {
    // Calling ctx.me() requires a signed-in member. The answer is always the same "not connected"
    // state.
    ctx.me();
    ctx.send({{"connected", false}, {"email", nullptr}});
  });
  r.post("/api/google/disconnect", [](Context& ctx) {
    ctx.me();
    ctx.ok();
  });
  // This page needs no sign-in. The policy allows inline styles only and no scripts.
  r.get("/api/google/connect", [](Context& ctx) {
    ctx.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    ctx.res.set_header("Cache-Control", "no-store");
    ctx.sendText(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width,initial-scale=1\"><title>Google Calendar · vaelo</title><style>body{font:15px/1.5 "
        "system-ui,sans-serif;background:#111114;color:#e8e6e3;margin:0;display:flex;justify-content:center}"
        "main{max-width:560px;padding:48px 24px}.muted{color:#9a978f}</style></head><body><main><p "
        "class=\"muted\">Calendar · Google</p><h1>Google Calendar sync needs the online service</h1><p>This is the "
        "local edition of vaelo, running on your own machine. It keeps your calendar here and doesn’t talk to "
        "Google. Connect Google Calendar from your account on the online vaelo service to sync releases, deadlines "
        "and follow-ups both ways.</p></main></body></html>",
        "text/html; charset=utf-8");
  }, {.auth = false});
}

}  // namespace vaelo::server
