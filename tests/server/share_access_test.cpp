// A shared item as members open it in the program: who may read it, what it shows, how opens,
// plays and comments through it are counted, and how link passwords hold against guessing.
#include "social_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include <unistd.h>

using namespace vaelo::test;

// Tests run against the suite's alice, bob and carol and its server process. Helpers here build
// shares and messages as alice or another member and read back her sent box.
class ShareAccessTest : public ThreeMemberSuite<ShareAccessTest> {
 protected:
  // Every share field starts at its default: a track, stream permission, no recipient, no expiry
  // or password. update() then lets the caller's keys replace those defaults. For example,
  // {{"toUsername","bob"}} makes a direct share, while leaving it null gives a link any member may
  // open.
  static nlohmann::json share(const Api& from, nlohmann::json body) {
    nlohmann::json full = {{"targetType", "track"}, {"toUsername", nullptr}, {"permission", "stream"},
                           {"expiresInDays", nullptr}, {"maxUses", nullptr}, {"scope", nullptr},
                           {"watermark", false}, {"theme", nullptr}, {"password", nullptr}, {"followUpDays", nullptr}};
    full.update(body);
    auto r = from.post("/api/shares", full);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["share"];
  }
  static std::string slugOf(const nlohmann::json& s) { return s["slug"].get<std::string>(); }
  // Reads the share back from alice's sent box by id, so opens, plays and lastViewedAt show the
  // server's current counts. It returns null when the id is absent, which means it only works for
  // shares alice made.
  static nlohmann::json sent(const nlohmann::json& s) {
    auto list = alice->get("/api/shares?box=sent").body["shares"];
    for (const auto& x : list)
      if (x["id"] == s["id"]) return x;
    return nullptr;
  }
  static nlohmann::json send(const Api& from, const nlohmann::json& payload) {
    // A message goes as multipart, with its JSON carried in a part named "payload".
    auto r = from.multipart("/api/messages", {{"payload", payload.dump(), "", ""}});
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["message"];
  }
};

TEST_F(ShareAccessTest, OpensForExactlyThoseTheShareAdmits) {
  auto track = uploadTrackId(*alice, "Pitch Me");
  auto vaelo = alice->post("/api/vaelos", {{"name", "Tape"}, {"trackIds", {track}}}).body["vaelo"];
  auto toBob = share(*alice, {{"targetId", track}, {"toUsername", "bob"}});
  auto link = share(*alice, {{"targetId", track}, {"permission", "download"}});
  auto message = send(*alice, {{"toUsername", "bob"}, {"vaelos", {{{"vaeloId", vaelo["id"]}}}}});
  // A vaelo sent in a message gets its own slug. Who may open it follows membership of the
  // conversation, not a recipient field.
  auto attachment = message["attachments"][0]["vaelo"]["slug"].get<std::string>();
  auto anonymous = server->anonymous();

  // `who` only labels failure output, and `status` is the answer expected for that member and
  // slug.
  struct Case {
    const char* who;
    const Api* api;
    std::string slug;
    int status;
  } cases[] = {
      {"owner", alice.get(), slugOf(toBob), 200},          {"recipient", bob.get(), slugOf(toBob), 200},
      {"stranger", carol.get(), slugOf(toBob), 404},       {"conversation member", bob.get(), attachment, 200},
      {"outside the conversation", carol.get(), attachment, 404}, {"attachment's sender", alice.get(), attachment, 200},
      {"any member on a link", carol.get(), slugOf(link), 200},   {"no key", &anonymous, slugOf(link), 401},
      {"unknown slug", bob.get(), "nosuchslug000", 404},
  };
  for (const auto& c : cases) {
    auto r = c.api->get("/api/share/" + c.slug);
    EXPECT_EQ(r.status, c.status) << c.who << ": " << r.raw;
    // Refusals must carry a string error and never leak the tracks.
    if (c.status != 200) {
      EXPECT_TRUE(r.body["error"].is_string()) << c.who;
      EXPECT_FALSE(r.body.contains("tracks")) << c.who;
    }
  }

  // What it answers: the share, its tracks with addresses for its permission, the vaelo.
  auto stream = bob->get("/api/share/" + slugOf(toBob)).body;
  EXPECT_EQ(stream["share"]["id"], toBob["id"]);
  EXPECT_TRUE(stream["vaelo"].is_null());
  ASSERT_EQ(stream["tracks"].size(), 1u);
  EXPECT_EQ(stream["tracks"][0]["id"], track);
  EXPECT_EQ(fetch(stream["tracks"][0]["audioUrl"]).status, 200);
  EXPECT_FALSE(stream["tracks"][0].contains("downloadUrl"));
  EXPECT_TRUE(carol->get("/api/share/" + slugOf(link)).body["tracks"][0]["downloadUrl"].is_string());
  auto tape = bob->get("/api/share/" + attachment).body;
  EXPECT_EQ(tape["vaelo"]["name"], "Tape");
  EXPECT_EQ(tape["vaelo"]["trackIds"], nlohmann::json::array({track}));

  // Ended shares answer 410 to the people they were for.
  ASSERT_EQ(alice->del("/api/shares/" + link["id"].get<std::string>()).status, 200);
  EXPECT_EQ(carol->get("/api/share/" + slugOf(link)).status, 410);
  // Backdating expires_at in the database expires the share without waiting. An expired share
  // answers 410, the same as a deleted one.
  sql(*server, "UPDATE shares SET expires_at = '2000-01-01T00:00:00.000Z' WHERE uid = '" + toBob["id"].get<std::string>() + "'");
  EXPECT_EQ(bob->get("/api/share/" + slugOf(toBob)).status, 410);
}

// Bob's three opens count once, and the owner's own open is not counted, giving 1. On the link,
// bob twice, carol and alice count as bob and carol, giving 2.
TEST_F(ShareAccessTest, EachMemberButTheOwnerCountsOneOpen) {
  auto track = uploadTrackId(*alice, "Counted");
  auto link = share(*alice, {{"targetId", track}});
  auto toBob = share(*alice, {{"targetId", track}, {"toUsername", "bob"}});
  // lastViewedAt stays null until the first counted open, then becomes a timestamp string.
  EXPECT_TRUE(sent(toBob)["lastViewedAt"].is_null());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(bob->get("/api/share/" + slugOf(toBob)).status, 200);
  ASSERT_EQ(alice->get("/api/share/" + slugOf(toBob)).status, 200);
  EXPECT_EQ(sent(toBob)["opens"], 1);
  EXPECT_TRUE(sent(toBob)["lastViewedAt"].is_string());
  for (const auto* member : {bob.get(), carol.get(), bob.get(), alice.get()})
    ASSERT_EQ(member->get("/api/share/" + slugOf(link)).status, 200);
  EXPECT_EQ(sent(link)["opens"], 2);
}

// Scope decides which parts of a track a share carries. Left-out list fields come back empty,
// while left-out releaseInfo and lyrics are missing entirely.
TEST_F(ShareAccessTest, TracksCarryOnlyWhatTheScopeIncludes) {
  auto track = uploadTrackId(*alice, "Scoped");
  ASSERT_EQ(alice->patch("/api/tracks/" + track, {{"credits", {{{"name", "Ana"}, {"role", "Writer"}}}},
                                                   {"splits", {{{"side", "master"}, {"name", "Ana"}, {"pct", 100}}}},
                                                   {"releaseInfo", {{"isrc", "QZ-ABC-24-00001"}}}})
                .status,
            200);
  ASSERT_EQ(alice->put("/api/tracks/" + track + "/lyrics", {{"content", "la la"}}).status, 200);
  auto narrow = share(*alice, {{"targetId", track}, {"toUsername", "bob"}, {"scope", {{"credits", true}}}});
  auto t = bob->get("/api/share/" + slugOf(narrow)).body["tracks"][0];
  EXPECT_EQ(t["credits"].size(), 1u);
  EXPECT_TRUE(t["splits"].empty());
  EXPECT_FALSE(t.contains("releaseInfo"));
  EXPECT_FALSE(t.contains("lyrics"));
  EXPECT_TRUE(t["alternates"].empty());
  auto wide = share(*alice, {{"targetId", track}, {"toUsername", "carol"},
                             {"scope", {{"splits", true}, {"releaseInfo", true}, {"lyrics", true}}}});
  t = carol->get("/api/share/" + slugOf(wide)).body["tracks"][0];
  EXPECT_TRUE(t["credits"].empty());
  EXPECT_EQ(t["splits"].size(), 1u);
  EXPECT_EQ(t["releaseInfo"]["isrc"], "QZ-ABC-24-00001");
  EXPECT_EQ(t["lyrics"]["content"], "la la");
}

TEST_F(ShareAccessTest, PasswordLinkAsksUntilUnlockedThenRemembersTheMember) {
  auto track = uploadTrackId(*alice, "Guarded");
  auto link = share(*alice, {{"targetId", track}, {"password", "open sesame"}});
  std::string base = "/api/share/" + slugOf(link);
  auto asked = bob->get(base);
  EXPECT_EQ(asked.status, 401);
  EXPECT_EQ(asked.body["passwordRequired"], true);
  EXPECT_FALSE(asked.body.contains("tracks"));
  // Before unlocking, playing through the share is refused with 401, the same as reading it.
  EXPECT_EQ(bob->post(base + "/play/" + track).status, 401);
  auto wrong = bob->post(base + "/unlock", {{"password", "nope"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["passwordRequired"], true);
  // The right password with spaces around it still unlocks, so surrounding whitespace is ignored
  // when comparing.
  auto right = bob->post(base + "/unlock", {{"password", " open sesame "}});
  ASSERT_EQ(right.status, 200) << right.raw;
  EXPECT_EQ(right.body["tracks"][0]["id"], track);
  // The unlock is remembered for bob on later reads and plays. Carol gets no benefit from it, and
  // the owner never needs one.
  EXPECT_EQ(bob->get(base).status, 200);
  EXPECT_EQ(bob->post(base + "/play/" + track).status, 200);
  EXPECT_EQ(carol->get(base).status, 401);  // unlocking is per member
  EXPECT_EQ(alice->get(base).status, 200);  // the owner needs no password
}

TEST_F(ShareAccessTest, WrongPasswordsSlowDownOneVisitorWithoutLockingOutOthers) {
  auto track = uploadTrackId(*alice, "Brute");
  auto link = share(*alice, {{"targetId", track}, {"password", "right"}});
  std::string unlock = "/api/share/" + slugOf(link) + "/unlock";
  std::vector<int> statuses;
  Reply last;
  // Of eight wrong guesses from carol, exactly five get 401 and the rest, including the last, are
  // refused with 429.
  for (int i = 0; i < 8; ++i) {
    last = carol->post(unlock, {{"password", "guess" + std::to_string(i)}});
    statuses.push_back(last.status);
  }
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5) << nlohmann::json(statuses);
  EXPECT_EQ(statuses.back(), 429);
  EXPECT_TRUE(last.body["error"].is_string());
  // Retry-After gives the wait in whole seconds, at least one.
  auto wait = std::stoi(last.header("Retry-After"));
  EXPECT_GE(wait, 1);
  // Even the right password waits; someone else is not held up.
  EXPECT_EQ(carol->post(unlock, {{"password", "right"}}).status, 429);
  EXPECT_EQ(bob->post(unlock, {{"password", "guess"}}).status, 401);
  // Sleeps 200 ms past the stated wait, so the next request falls safely after it.
  std::this_thread::sleep_for(std::chrono::seconds(wait) + std::chrono::milliseconds(200));
  // The next wrong guess waits longer than the last; the right one gets in.
  auto again = carol->post(unlock, {{"password", "guess"}});
  ASSERT_EQ(again.status, 401);
  auto longer = carol->post(unlock, {{"password", "guess"}});
  ASSERT_EQ(longer.status, 429);
  EXPECT_GT(std::stoi(longer.header("Retry-After")), wait);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(longer.header("Retry-After"))) +
                              std::chrono::milliseconds(200));
  EXPECT_EQ(carol->post(unlock, {{"password", "right"}}).status, 200);

  // The landing page counts a browser by its cookie the same way.
  Visitor browser(server->port());
  std::string page = "/s/" + slugOf(link);
  ASSERT_EQ(browser.get(page).status, 200);
  std::vector<int> pageStatuses;
  for (int i = 0; i < 7; ++i) pageStatuses.push_back(browser.post(page, "password=nope").status);
  EXPECT_EQ(pageStatuses.back(), 429) << nlohmann::json(pageStatuses);
  EXPECT_EQ(Visitor(server->port()).post(page, "password=nope").status, 401);
}

namespace {
// A guess at a link's landing page from a browser that says it is new each time.
int guessWithFreshCookie(int port, const std::string& page, const std::string& password,
                         const std::string& forwardedFor = "", std::string* retryAfter = nullptr) {
  // The counter is static, so every call sends a cookie value not used before. The process id
  // keeps values apart across parallel runs.
  static int counter = 0;
  httplib::Client cli("127.0.0.1", port);
  httplib::Headers headers = {{"Cookie", "vaelo_visitor=madeup" + std::to_string(::getpid()) + "x" +
                                             std::to_string(++counter) + "abcdefghij"}};
  // X-Forwarded-For is sent only when the caller gives one.
  if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
  auto r = cli.Post(page, headers, "password=" + password, "application/x-www-form-urlencoded");
  // Retry-After is copied only when a response arrived and the caller asked for it.
  if (r && retryAfter) *retryAfter = r->get_header_value("Retry-After");
  // 0 stands for no response at all.
  return r ? r->status : 0;
}
}  // namespace

// Forty guesses, each with a new cookie and a different forwarded address, still reach 429 by the
// thirteenth. Without a trusted proxy, neither header starts a new count.
TEST_F(ShareAccessTest, AFreshCookieOrAForgedForwardedAddressDoesNotResetTheCount) {
  auto link = share(*alice, {{"targetId", uploadTrackId(*alice, "Cookies")}, {"password", "right"}});
  std::string page = "/s/" + slugOf(link);
  std::vector<int> statuses;
  for (int i = 0; i < 40; ++i)
    statuses.push_back(guessWithFreshCookie(server->port(), page, "guess" + std::to_string(i),
                                            "198.51.100." + std::to_string(i)));
  auto firstRefusal = std::find(statuses.begin(), statuses.end(), 429);
  ASSERT_NE(firstRefusal, statuses.end()) << nlohmann::json(statuses);
  EXPECT_LE(firstRefusal - statuses.begin(), 12) << nlohmann::json(statuses);
  // The number of 401s overall equals the position of the first 429, so no guess after the first
  // refusal got through to a password check.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), firstRefusal - statuses.begin());
}

// Behind a proxy named trusted, its X-Forwarded-For is the client: one address is slowed
// without holding up another, and the link as a whole is slowed for a crowd of addresses;
// the right password gets in once the (short) wait is over.
TEST(ShareProxyTest, CountsPerForwardedAddressAndPerLink) {
  ServerProcess server({"--trusted-proxy", "127.0.0.1"});
  Api owner = server.member("owner");
  auto r = owner.post("/api/shares", {{"targetType", "track"}, {"targetId", uploadTrackId(owner, "Proxied")},
                                      {"toUsername", nullptr}, {"permission", "stream"}, {"password", "right"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  std::string page = "/s/" + r.body["share"]["slug"].get<std::string>();
  std::vector<int> one;
  // Ten guesses from one forwarded address end in refusal, whatever cookie each carries.
  for (int i = 0; i < 10; ++i) one.push_back(guessWithFreshCookie(server.port(), page, "nope", "203.0.113.7"));
  EXPECT_EQ(one.back(), 429) << nlohmann::json(one);
  // The client is the right-most address the trusted proxy did not add itself.
  EXPECT_EQ(guessWithFreshCookie(server.port(), page, "nope", "10.9.9.9, 203.0.113.7"), 429);
  // Another forwarded address is not held up by the first one's count.
  EXPECT_EQ(guessWithFreshCookie(server.port(), page, "nope", "203.0.113.8"), 401);

  std::vector<int> crowd;
  std::string wait;
  // Tries new addresses until the first 429 or until 20 tries are used. Because each address is
  // fresh, that refusal comes from the link-wide count, and its Retry-After is kept.
  for (int i = 20; i < 40 && (crowd.empty() || crowd.back() != 429); ++i)
    crowd.push_back(guessWithFreshCookie(server.port(), page, "nope", "203.0.113." + std::to_string(i), &wait));
  ASSERT_EQ(crowd.back(), 429) << nlohmann::json(crowd);
  ASSERT_FALSE(wait.empty());
  EXPECT_LE(std::stoi(wait), 60);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(wait)) + std::chrono::milliseconds(300));
  // 303 is the redirect the landing page gives once the right password is accepted after the
  // link-wide wait.
  EXPECT_EQ(guessWithFreshCookie(server.port(), page, "right", "192.0.2.1"), 303);
}

// Bob's plays through the ordinary track endpoint count on the share and in the track's stats, and
// tell the owner with a stream notification. Carol, with no share, and bob, once his share is
// deleted, both get 404.
TEST_F(ShareAccessTest, RecipientsPlaysAreCreditedToTheShare) {
  auto track = uploadTrackId(*alice, "Played");
  auto toBob = share(*alice, {{"targetId", track}, {"toUsername", "bob"}});
  ASSERT_EQ(bob->post("/api/tracks/" + track + "/play").status, 200);
  EXPECT_EQ(sent(toBob)["plays"], 1);
  EXPECT_EQ(alice->get("/api/tracks/" + track + "/plays").body["stats"]["count"], 1);
  bool told = false;
  auto notifications = alice->get("/api/notifications").body["notifications"];
  for (const auto& n : notifications)
    told = told || (n["type"] == "stream" && n["trackId"] == track);
  EXPECT_TRUE(told);
  EXPECT_EQ(carol->post("/api/tracks/" + track + "/play").status, 404);
  ASSERT_EQ(alice->del("/api/shares/" + toBob["id"].get<std::string>()).status, 200);
  EXPECT_EQ(bob->post("/api/tracks/" + track + "/play").status, 404);
}

// A recipient may read the comments and post text or voice ones. He may delete only his own
// comments. Carol gets 404 throughout, and bob does too once his share is deleted.
TEST_F(ShareAccessTest, RecipientsCommentOnWhatWasSharedWithThem) {
  auto track = uploadTrackId(*alice, "Feedback wanted");
  auto toBob = share(*alice, {{"targetId", track}, {"toUsername", "bob"}});
  std::string comments = "/api/tracks/" + track + "/comments";
  auto mine = alice->post(comments, {{"body", "Owner note"}, {"timestampSeconds", nullptr}});
  ASSERT_EQ(mine.status, 200);
  auto bobs = bob->post(comments, {{"body", "Love the drop"}, {"timestampSeconds", 12.5}});
  ASSERT_EQ(bobs.status, 200) << bobs.raw;
  EXPECT_EQ(bobs.body["comment"]["authorUsername"], "bob");
  // A voice comment is multipart, with a voice file part and an empty body part.
  auto voice = bob->multipart(comments, {{"voice", std::string(2000, 'v'), "voice.webm", "audio/webm"},
                                         {"body", "", "", ""}});
  EXPECT_EQ(voice.status, 200) << voice.raw;
  EXPECT_EQ(bob->get(comments).body["comments"].size(), 3u);
  EXPECT_EQ(alice->get(comments).body["comments"].size(), 3u);

  EXPECT_EQ(carol->get(comments).status, 404);
  EXPECT_EQ(carol->post(comments, {{"body", "Drive-by"}}).status, 404);
  EXPECT_EQ(bob->del("/api/comments/" + mine.body["comment"]["id"].get<std::string>()).status, 404);
  EXPECT_EQ(carol->del("/api/comments/" + bobs.body["comment"]["id"].get<std::string>()).status, 404);
  EXPECT_EQ(bob->del("/api/comments/" + bobs.body["comment"]["id"].get<std::string>()).status, 200);

  ASSERT_EQ(alice->del("/api/shares/" + toBob["id"].get<std::string>()).status, 200);
  EXPECT_EQ(bob->get(comments).status, 404);
  EXPECT_EQ(bob->post(comments, {{"body", "Too late"}}).status, 404);
}

TEST_F(ShareAccessTest, CommentsNotifyTheOwnerAndTheOtherCommentersNeverTheAuthor) {
  auto track = uploadTrackId(*alice, "Notes please");
  auto toBob = share(*alice, {{"targetId", track}, {"toUsername", "bob"}});
  // Carol's share is what lets her comment below. The variable itself is not read again.
  auto toCarol = share(*alice, {{"targetId", track}, {"toUsername", "carol"}});
  std::string comments = "/api/tracks/" + track + "/comments";
  auto commentsOn = [&](const Api& who) {
    std::vector<nlohmann::json> found;
    auto all = who.get("/api/notifications").body["notifications"];  // a copy: the answer is a temporary
    for (const auto& n : all)
      if (n["type"] == "comment" && n["trackId"] == track) found.push_back(n);
    return found;
  };

  ASSERT_EQ(bob->post(comments, {{"body", "Kick is late"}, {"timestampSeconds", 4.2}}).status, 200);
  auto owners = commentsOn(*alice);
  ASSERT_EQ(owners.size(), 1u);
  // Bob's 4.2 seconds is shown as 0:04 in the body, ahead of the comment text, and is kept exactly
  // in atSeconds.
  EXPECT_EQ(owners[0]["title"], "@bob commented on “Notes please”");
  EXPECT_EQ(owners[0]["body"], "0:04 · Kick is late");
  EXPECT_EQ(owners[0]["atSeconds"], 4.2);
  EXPECT_TRUE(owners[0]["shareSlug"].is_null());  // the owner opens the track itself
  EXPECT_TRUE(owners[0]["readAt"].is_null());
  EXPECT_TRUE(commentsOn(*bob).empty());    // never one's own comment
  EXPECT_TRUE(commentsOn(*carol).empty());  // not a commenter yet

  // The owner's reply and carol's note reach bob, through the share he can open.
  ASSERT_EQ(alice->post(comments, {{"body", "Fixed in v2"}, {"timestampSeconds", nullptr}}).status, 200);
  ASSERT_EQ(carol->multipart(comments, {{"voice", std::string(2000, 'v'), "voice.webm", "audio/webm"},
                                        {"body", "", "", ""}})
                .status,
            200);
  // Bob is told of the owner's reply and carol's voice note, each carrying his share's slug. Carol
  // hears nothing, because nobody commented after her.
  auto bobs = commentsOn(*bob);
  ASSERT_EQ(bobs.size(), 2u);
  for (const auto& n : bobs) EXPECT_EQ(n["shareSlug"], toBob["slug"]);
  EXPECT_EQ(bobs[0]["title"], "@carol commented on “Notes please”");  // newest first
  EXPECT_EQ(bobs[0]["body"], "Voice note");
  EXPECT_EQ(bobs[1]["body"], "Fixed in v2");
  EXPECT_TRUE(bobs[1]["atSeconds"].is_null());
  EXPECT_EQ(commentsOn(*alice).size(), 2u);  // bob's and carol's, not her own
  EXPECT_TRUE(commentsOn(*carol).empty());   // she commented after the others

  // Once bob's share ends he has nothing to open, so nothing is sent to him.
  ASSERT_EQ(alice->del("/api/shares/" + toBob["id"].get<std::string>()).status, 200);
  ASSERT_EQ(carol->post(comments, {{"body", "One more"}, {"timestampSeconds", nullptr}}).status, 200);
  EXPECT_EQ(commentsOn(*bob).size(), 2u);
  // After bob's share is deleted, carol's new comment reaches only alice, whose count rises from 2
  // to 3.
  EXPECT_EQ(commentsOn(*alice).size(), 3u);
  (void)toCarol;
}

// A song sent with an accessExpiresAt one hour out gets an audio address whose exp falls in the
// last minute before that time. One sent with no window gets an exp more than two hours out.
TEST_F(ShareAccessTest, SongAttachmentAddressEndsWithItsListeningWindow) {
  auto track = uploadTrackId(*alice, "Window");
  auto inOneHour = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
  char iso[32];
  std::time_t t = inOneHour;
  // Builds the UTC timestamp one hour from now, with milliseconds written as 000.
  std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&t));
  auto message = send(*alice, {{"toUsername", "bob"},
                               {"songs", {{{"trackId", track}, {"accessExpiresAt", iso}, {"allowReshare", false}},
                                          {{"trackId", track}, {"accessExpiresAt", nullptr}, {"allowReshare", false}}}}});
  auto conversation = message["conversationId"].get<std::string>();
  auto attachments = bob->get("/api/conversations/" + conversation).body["messages"].back()["attachments"];
  ASSERT_EQ(attachments.size(), 2u);
  // Parses the digits after exp= up to the next &. If no & follows, npos - at is still large
  // enough to take the rest of the address.
  auto expiryOf = [](const std::string& url) {
    auto at = url.find("exp=") + 4;
    return std::stoll(url.substr(at, url.find('&', at) - at));
  };
  auto windowed = attachments[0]["audioUrl"].get<std::string>();
  EXPECT_LE(expiryOf(windowed), inOneHour);
  // The 60-second margin allows for the seconds that pass between computing inOneHour and the
  // server signing the address.
  EXPECT_GT(expiryOf(windowed), inOneHour - 60);
  EXPECT_EQ(fetch(windowed).status, 200);
  EXPECT_GT(expiryOf(attachments[1]["audioUrl"]), inOneHour + 3600);  // no window: the usual day
}
