/*
 * Derives a member's feed secret by signing their uid with a generation, stores only its SHA-256
 * hash in one row per member, and turns a fetched secret's hash back into the member.
 * calendarFeedToken and renewCalendarFeedToken each read the generation and write through store
 * inside one transaction. loadCalendarFeed turns the member's calendar_events into an
 * IcalCalendar, and the path helpers build and take apart the feed's file name.
 */
#include "domain/calendar_feed.hpp"

#include "util/crypto.hpp"
#include "util/time.hpp"

#include <nlohmann/json.hpp>
#include <build_settings.h>

namespace vaelo::server {

namespace {

constexpr std::string_view kSuffix = ".ics";

std::string tokenFor(const Presigner& signer, const std::string& memberUid, int64_t generation) {
  return signer.signature("calendar-feed", memberUid, generation, "");
}

// The upsert keeps one row per member, so a new generation overwrites the old hash and the
// previous secret then matches no row.
std::string store(Connection& db, const Presigner& signer, int64_t memberId, const std::string& memberUid,
                  int64_t generation) {
  auto token = tokenFor(signer, memberUid, generation);
  db.prepare(
        "INSERT INTO calendar_feeds (user_id, generation, token_hash, created_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(user_id) DO UPDATE SET generation = excluded.generation, token_hash = excluded.token_hash, "
        "created_at = excluded.created_at")
      .bind(memberId, generation, sha256Hex(token), nowIso())
      .run();
  return token;
}

std::string categoryOf(std::string_view type) {
  if (type == "release") return "Release";
  if (type == "deadline") return "Deliverable";
  if (type == "tour") return "Touring";
  if (type == "followup") return "Follow-up";
  return "Other";
}

}  // namespace

std::string calendarFeedToken(Connection& db, const Presigner& signer, int64_t memberId, const std::string& memberUid) {
  Transaction tx(db);
  auto generation = db.queryOne<int64_t>("SELECT generation FROM calendar_feeds WHERE user_id = ?", memberId);
  // An existing generation recomputes the same secret without writing; a member with no row yet
  // gets generation 1 stored.
  auto token = generation ? tokenFor(signer, memberUid, *generation) : store(db, signer, memberId, memberUid, 1);
  tx.commit();
  return token;
}

std::string renewCalendarFeedToken(Connection& db, const Presigner& signer, int64_t memberId,
                                   const std::string& memberUid) {
  Transaction tx(db);
  auto generation = db.queryOne<int64_t>("SELECT generation FROM calendar_feeds WHERE user_id = ?", memberId);
  // No row counts as generation 0, so the first renewal makes 1.
  auto token = store(db, signer, memberId, memberUid, generation.value_or(0) + 1);
  tx.commit();
  return token;
}

std::optional<int64_t> calendarFeedOwner(Connection& db, std::string_view token) {
  // An empty secret answers none without running a query.
  if (token.empty()) return std::nullopt;
  return db.queryOne<int64_t>("SELECT user_id FROM calendar_feeds WHERE token_hash = ?", sha256Hex(token));
}

IcalCalendar loadCalendarFeed(Connection& db, int64_t memberId, const std::string& calendarName) {
  IcalCalendar cal;
  cal.name = calendarName;
  cal.productId = "-//" + std::string(settings::kProductName) + "//" + std::string(settings::kProductName) + " " +
                  std::string(settings::kVersion) + "//EN";
  auto& st = db.prepare(
      "SELECT uid, title, type, start_date, client, notes, remind_days, updated_at, sequence FROM calendar_events "
      "WHERE owner_id = ? ORDER BY start_date, id");
  st.bind(memberId);
  while (st.step()) {
    IcalEvent e;
    // A domain after the id keeps the UID unique among every calendar a subscriber holds.
    e.uid = st.text(0) + "@" + std::string(settings::kAppIdentifier);
    e.summary = st.text(1);
    e.category = categoryOf(st.view(2));
    // Keeps the first ten characters, the date part of an ISO time.
    e.day = st.text(3).substr(0, 10);
    if (!st.isNull(4)) e.description = "Client / artist: " + st.text(4);
    // Notes follow the client line after a blank line, or stand alone when there is no client.
    if (!st.isNull(5)) e.description += (e.description.empty() ? "" : "\n\n") + st.text(5);
    // Parsed without exceptions: malformed text gives a discarded value, so no reminders; entries
    // that are not integers are skipped.
    auto remind = nlohmann::json::parse(st.view(6), nullptr, false);
    if (remind.is_array())
      for (const auto& d : remind)
        if (d.is_number_integer()) e.remindDaysBefore.push_back(d.get<int>());
    e.lastModified = st.text(7);
    e.sequence = st.i64(8);
    cal.events.push_back(std::move(e));
  }
  return cal;
}

std::string calendarFeedPath(std::string_view token) {
  return "/api/calendar/feed/" + std::string(token) + std::string(kSuffix);
}

std::string calendarFeedTokenOf(std::string_view fileName) {
  // "abc.ics" gives "abc"; ".ics" alone or any other ending gives empty.
  if (fileName.size() <= kSuffix.size() || !fileName.ends_with(kSuffix)) return {};
  return std::string(fileName.substr(0, fileName.size() - kSuffix.size()));
}

bool originIsLoopback(std::string_view origin) {
  auto scheme = origin.find("://");
  auto host = scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
  host = host.substr(0, host.find('/'));
  if (host.starts_with("[")) return host.starts_with("[::1]");
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.");
}

}  // namespace vaelo::server
