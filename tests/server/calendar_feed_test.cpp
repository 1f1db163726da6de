// The private calendar feed, read back by Python's icalendar as a calendar program would:
// whole-day events with stable ids and revisions, text that survives escaping and folding,
// addresses that end when renewed, and one member's feed never showing another's entries.
#include "social_fixture.hpp"

#include "domain/ical.hpp"

#include <cstdio>
#include <fstream>

using namespace vaelo::test;

namespace {

// Keeps only the part from "/api/" on, so a feed address built on the public origin can be fetched
// over the loopback port. The address must contain "/api/"; otherwise find returns npos and substr
// throws std::out_of_range.
std::string pathOf(const std::string& url) { return url.substr(url.find("/api/")); }

// The feed as Python's icalendar reads it.
nlohmann::json readWithIcalendar(const std::string& ics) {
  // Writes the feed to a temporary file named with the process id, then runs ical_read.py on it.
  // The script prints the feed as JSON, as the Python icalendar package parsed it.
  auto file = std::filesystem::temp_directory_path() / ("vaelo-feed-" + std::to_string(::getpid()) + ".ics");
  std::ofstream(file, std::ios::binary) << ics;
  auto script = std::filesystem::path(VAELO_READERS_DIR) / "ical_read.py";
  // stderr is merged into the captured output, so any Python error or warning makes the text
  // unparseable. The EXPECT below then prints that text in full.
  std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::filesystem::remove(file);
  // Parsing without exceptions yields a discarded value on bad JSON, including the empty output
  // left when popen fails. The caller gets that discarded value back.
  auto parsed = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << out;
  return parsed;
}

// Finds the event whose UID starts with the entry id followed by '@', and returns JSON null when
// none matches. Every event must have a string uid, or get throws.
nlohmann::json eventWithUidPrefix(const nlohmann::json& feed, const std::string& id) {
  for (const auto& e : feed["events"])
    if (e["uid"].get<std::string>().rfind(id + "@", 0) == 0) return e;
  return nullptr;
}

}  // namespace

class CalendarFeedTest : public ThreeMemberSuite<CalendarFeedTest> {
 protected:
  // Reads the member's feed address. The first test shows that asking again returns the same
  // address.
  static std::string feedUrl(const Api& api) {
    auto r = api.get("/api/calendar/feed");
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["feed"]["url"];
  }
  static Reply fetchFeed(const std::string& url) {
    return fetch("http://127.0.0.1:" + std::to_string(server->port()) + pathOf(url));
  }
  // Fills in a default for every field the route expects, then lets body override them key by key
  // through update. Returns the new event's id; after a failed post there is no id and the string
  // conversion throws.
  static std::string addEvent(const Api& api, nlohmann::json body) {
    nlohmann::json full = {{"title", "x"}, {"type", "custom"}, {"client", nullptr}, {"notes", nullptr},
                           {"remindDaysBefore", nlohmann::json::array()}};
    full.update(body);
    auto r = api.post("/api/calendar", full);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["event"]["id"];
  }
};

TEST_F(CalendarFeedTest, FeedCarriesEveryEntryAsAnAllDayEventThatIcalendarReads) {
  // Each piece tests an escape or fold rule: comma, quotes, semicolon, backslash, LF, CRLF, a
  // multibyte emoji and check marks. The run of 120 'a' is long enough to force several folds.
  const std::string hostile = "Drop, \"Part 1\"; the \\ mix\nline two\r\nthree 🎛️ " + std::string(120, 'a') + " ✓✓✓ end";
  auto first = addEvent(*alice, {{"title", "Single out"}, {"type", "release"}, {"startDate", "2025-03-01"},
                                 {"client", "Ana, Ltd."}, {"notes", "Pitch; then\nfollow up"}, {"remindDaysBefore", {1}}});
  // A timestamp late on a leap day still lands on 2024-02-29 and ends on 2024-03-01, as asserted
  // below.
  auto last = addEvent(*alice, {{"title", hostile}, {"type", "deadline"}, {"startDate", "2024-02-29T23:30:00Z"},
                                {"remindDaysBefore", {0}}});
  auto yearEnd = addEvent(*alice, {{"title", "Year end"}, {"type", "tour"}, {"startDate", "2025-12-31"}});

  auto url = feedUrl(*alice);
  // Built on the service's public origin: here, the loopback address it was started on.
  EXPECT_EQ(url.rfind("http://localhost:" + std::to_string(alice->port()) + "/api/calendar/feed/", 0), 0u) << url;
  EXPECT_TRUE(url.ends_with(".ics"));
  EXPECT_TRUE(alice->get("/api/calendar/feed").body["feed"]["localOnly"].get<bool>());
  EXPECT_EQ(feedUrl(*alice), url) << "the address stays the same until the member asks for a new one";

  auto r = fetchFeed(url);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.header("Content-Type"), "text/calendar; charset=utf-8");
  // Every content line within 75 octets, ended by CRLF, with no character split by a fold.
  size_t start = 0;
  while (start < r.raw.size()) {
    auto end = r.raw.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without CRLF";
    EXPECT_LE(end - start, 75u) << r.raw.substr(start, end - start);
    start = end + 2;
  }

  auto feed = readWithIcalendar(r.raw);
  EXPECT_EQ(feed["version"], "2.0");
  ASSERT_EQ(feed["events"].size(), 3u);

  auto a = eventWithUidPrefix(feed, first);
  ASSERT_FALSE(a.is_null());
  EXPECT_EQ(a["summary"], "Single out");
  // All-day events start with VALUE=DATE and end one day later; for a single day the end date is
  // exclusive.
  EXPECT_EQ(a["start"], (nlohmann::json{{"date", "2025-03-01"}, {"allDay", true}}));
  EXPECT_EQ(a["end"], (nlohmann::json{{"date", "2025-03-02"}, {"allDay", true}}));
  EXPECT_EQ(a["startValue"], "DATE");
  // The client is written into the description before the notes, separated by a blank line. Commas
  // and semicolons come back unescaped.
  EXPECT_EQ(a["description"], "Client / artist: Ana, Ltd.\n\nPitch; then\nfollow up");
  EXPECT_EQ(a["categories"], (nlohmann::json{"Release"}));
  EXPECT_EQ(a["sequence"], 0);
  // Alarm offsets count from the start of the day. A one-day reminder is -PT15H and a same-day one
  // is PT9H; both land at 09:00 counted from midnight (-24 h + 9 h = -15 h).
  EXPECT_EQ(a["alarms"], (nlohmann::json{"-PT15H"}));

  auto b = eventWithUidPrefix(feed, last);
  ASSERT_FALSE(b.is_null());
  // The CRLF in the title comes back as a single newline. Every other character survives escaping
  // and folding unchanged.
  EXPECT_EQ(b["summary"], "Drop, \"Part 1\"; the \\ mix\nline two\nthree 🎛️ " + std::string(120, 'a') + " ✓✓✓ end");
  EXPECT_EQ(b["start"]["date"], "2024-02-29");
  EXPECT_EQ(b["end"]["date"], "2024-03-01");
  EXPECT_EQ(b["description"], nullptr);
  EXPECT_EQ(b["alarms"], (nlohmann::json{"PT9H"}));

  auto c = eventWithUidPrefix(feed, yearEnd);
  ASSERT_FALSE(c.is_null());
  EXPECT_EQ(c["start"]["date"], "2025-12-31");
  // The end date rolls over into the next year.
  EXPECT_EQ(c["end"]["date"], "2026-01-01");
  EXPECT_EQ(c["categories"], (nlohmann::json{"Touring"}));

  // An edit keeps the UID and moves SEQUENCE and LAST-MODIFIED on; a delete leaves the feed.
  ASSERT_EQ(alice->patch("/api/calendar/" + first, {{"title", "Single out (moved)"}, {"startDate", "2025-03-31"}}).status,
            200);
  ASSERT_EQ(alice->del("/api/calendar/" + yearEnd).status, 200);
  auto after = readWithIcalendar(fetchFeed(url).raw);
  ASSERT_EQ(after["events"].size(), 2u);
  auto moved = eventWithUidPrefix(after, first);
  // The edit keeps the UID, so a calendar program updates the event instead of adding a second
  // one.
  EXPECT_EQ(moved["uid"], a["uid"]);
  EXPECT_EQ(moved["summary"], "Single out (moved)");
  EXPECT_EQ(moved["start"]["date"], "2025-03-31");
  EXPECT_EQ(moved["end"]["date"], "2025-04-01");
  EXPECT_EQ(moved["sequence"], 1);
  // The timestamps are compared as strings, which orders correctly only for fixed-width stamps. GE
  // allows the edit to fall within the same stamp as before.
  EXPECT_GE(moved["lastModified"].get<std::string>(), a["lastModified"].get<std::string>());
  EXPECT_TRUE(eventWithUidPrefix(after, yearEnd).is_null());

  // An unchanged feed answers 304 to a program that sends back its tag.
  auto again = fetchFeed(url);
  // Sending back the ETag of the unchanged feed must yield 304.
  auto cached = fetch("http://127.0.0.1:" + std::to_string(server->port()) + pathOf(url),
                      {{"If-None-Match", again.header("ETag")}});
  EXPECT_EQ(cached.status, 304);
}

// Renewing Bob's address makes the old one answer 404 at once, and later reads of his address
// return the new one.
TEST_F(CalendarFeedTest, NewAddressEndsTheOldOneAndFeedsStayWithTheirMember) {
  addEvent(*bob, {{"title", "Bob’s tour"}, {"type", "tour"}, {"startDate", "2025-06-01"}});
  addEvent(*carol, {{"title", "Carol’s secret release"}, {"type", "custom"}, {"startDate", "2025-06-02"}});
  auto old = feedUrl(*bob);
  auto renewed = bob->post("/api/calendar/feed");
  ASSERT_EQ(renewed.status, 200) << renewed.raw;
  std::string next = renewed.body["feed"]["url"];
  EXPECT_NE(next, old);
  EXPECT_EQ(fetchFeed(old).status, 404);
  EXPECT_EQ(feedUrl(*bob), next);

  auto carolsUrl = feedUrl(*carol);
  EXPECT_NE(carolsUrl, next);
  // Each feed must contain its own member's entry and never the other member's.
  for (const auto& [url, own, other] : {std::tuple{next, "Bob’s tour", "Carol’s secret release"},
                                        std::tuple{carolsUrl, "Carol’s secret release", "Bob’s tour"}}) {
    auto r = fetchFeed(url);
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.raw.find(own), std::string::npos);
    EXPECT_EQ(r.raw.find(other), std::string::npos);
  }
  // Addresses that were never handed out find no one; the address needs no key, but asking for one does.
  for (const auto& path : {"/api/calendar/feed/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.ics",
                           "/api/calendar/feed/.ics", "/api/calendar/feed/x"}) {
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server->port()) + path).status, 404) << path;
  }
  // The feed address itself needs no key, but asking for one's address does, so an anonymous
  // client gets 401.
  EXPECT_EQ(server->anonymous().get("/api/calendar/feed").status, 401);
}

TEST(IcalText, FoldsAtSeventyFiveOctetsWithoutSplittingCharacters) {
  using vaelo::server::icalLine;
  using vaelo::server::icalText;
  // Commas, semicolons and backslashes are escaped; LF, CRLF and a lone CR each become \n. The
  // control byte 0x01 is dropped and the tab is kept.
  EXPECT_EQ(icalText("a,b;c\\d\ne\r\nf\rg\x01h\th"), "a\\,b\\;c\\\\d\\ne\\nf\\ng" "h\th");
  // Uses one plain ASCII line and one mixing 2-, 3- and 4-byte UTF-8 sequences. Unfolding must
  // give back the exact input.
  for (const std::string& text : {std::string(200, 'x'), std::string("SUMMARY:") + std::string(30, 'y') + "é€🎛️" + std::string(100, 'z')}) {
    auto folded = icalLine(text);
    std::string unfolded;
    size_t pos = 0;
    // Splits at each CRLF. The 75-octet limit includes the leading space of a continuation line,
    // which is removed before the pieces are rejoined.
    while (pos < folded.size()) {
      auto end = folded.find("\r\n", pos);
      auto line = folded.substr(pos, end - pos);
      EXPECT_LE(line.size(), 75u);
      if (pos > 0) {
        ASSERT_EQ(line[0], ' ');
        line.erase(0, 1);
      }
      // A continuation never starts inside a UTF-8 character.
      if (!line.empty()) {
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, so a continuation line starting
        // with one would mean a character was split.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80);
      }
      unfolded += line;
      pos = end + 2;
    }
    EXPECT_EQ(unfolded, text);
  }
}
