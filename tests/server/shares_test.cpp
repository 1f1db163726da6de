// Shares to members and links: creation rules, the landing page with its password, people
// limit, open and play counts, saving, revoking and sleep mode.
#include "social_fixture.hpp"

using namespace vaelo::test;

class SharesTest : public ThreeMemberSuite<SharesTest> {
 protected:
  // Fills every share field with a default (a track target, no recipient, stream permission, no
  // expiry, limit, scope, theme, password or follow-up, no watermark), then overlays the caller's
  // keys, so tests pass only what differs. The status check is a non-fatal EXPECT, so a refused
  // share lets the test go on with whatever `body["share"]` holds.
  static nlohmann::json share(const Api& from, nlohmann::json body) {
    nlohmann::json full = {{"targetType", "track"}, {"toUsername", nullptr}, {"permission", "stream"},
                           {"expiresInDays", nullptr}, {"maxUses", nullptr}, {"scope", nullptr},
                           {"watermark", false}, {"theme", nullptr}, {"password", nullptr}, {"followUpDays", nullptr}};
    // `update` replaces top-level keys whole, so a caller's `scope` or `theme` object takes the
    // place of the default rather than merging into it.
    full.update(body);
    auto r = from.post("/api/shares", full);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["share"];
  }
  // Returns JSON null when no entry has the id, which lets callers prove with `is_null()` that a
  // share is not visible in a box.
  static nlohmann::json findById(const nlohmann::json& list, const std::string& id) {
    for (const auto& s : list)
      if (s["id"] == id) return s;
    return nullptr;
  }
};

// All tests here share one server and its three members, so tracks, shares and notifications from
// earlier tests stay around. Counts below filter by title or id for that reason.
TEST_F(SharesTest, MemberShareReachesOnlyTheRecipientWithFollowUpAndSave) {
  auto track = uploadTrackId(*alice, "Night Drive");
  // Credits and splits are set first, so the save further down can show which of them the share's
  // scope carries into the copy.
  ASSERT_EQ(alice->patch("/api/tracks/" + track, {{"credits", {{{"name", "Ana"}, {"role", "Writer"}}}},
                                                   {"splits", {{{"side", "master"}, {"name", "Ana"}, {"pct", 100}}}}})
                .status,
            200);
  // The recipient is typed with spaces, a leading `@` and a capital. The expected `"bob"` shows
  // the server trims, drops the `@` and lower-cases.
  auto s = share(*alice, {{"targetId", track}, {"toUsername", " @Bob "}, {"permission", "download"},
                          {"followUpDays", 14}, {"scope", {{"credits", true}}}});
  EXPECT_EQ(s["sharedWithUsername"], "bob");
  EXPECT_EQ(s["target"]["title"], "Night Drive");
  EXPECT_FALSE(s["slug"].get<std::string>().empty());

  auto received = bob->get("/api/shares?box=received").body["shares"];
  auto mine = findById(received, s["id"]);
  ASSERT_FALSE(mine.is_null());
  EXPECT_EQ(mine["sharedByUsername"], "alice");
  EXPECT_EQ(mine["permission"], "download");
  // Carol is neither sender nor recipient, so the share must be absent from her received box.
  EXPECT_TRUE(findById(carol->get("/api/shares?box=received").body["shares"], s["id"]).is_null());
  EXPECT_FALSE(findById(alice->get("/api/shares?box=sent").body["shares"], s["id"]).is_null());
  // A member share is for its recipient, never a public page.
  EXPECT_EQ(Visitor(server->port()).get("/s/" + s["slug"].get<std::string>()).status, 404);

  // The follow-up lands 14 days on and is read-only.
  nlohmann::json followUp;
  auto events = alice->get("/api/calendar").body["events"];
  // The follow-up is picked out by its source and by a client of `@bob`. The last match wins if
  // there are several.
  for (const auto& e : events)
    if (e["source"] == "followup" && e["client"] == "@bob") followUp = e;
  ASSERT_FALSE(followUp.is_null());
  EXPECT_EQ(followUp["type"], "followup");
  // Only the length is checked: ten characters, a date with no time part.
  EXPECT_EQ(followUp["startDate"].get<std::string>().size(), 10u);
  EXPECT_EQ(alice->patch("/api/calendar/" + followUp["id"].get<std::string>(), {{"title", "x"}}).status, 403);
  EXPECT_EQ(alice->del("/api/calendar/" + followUp["id"].get<std::string>()).status, 403);

  // Saving makes a copy with what the share included: credits yes, splits no.
  auto saved = bob->post("/api/tracks/" + track + "/save");
  ASSERT_EQ(saved.status, 200) << saved.raw;
  auto copy = saved.body["track"];
  EXPECT_NE(copy["id"], track);
  EXPECT_EQ(copy["title"], "Night Drive");
  EXPECT_EQ(copy["credits"].size(), 1u);
  EXPECT_TRUE(copy["splits"].empty());
  EXPECT_EQ(bob->get("/api/tracks/" + copy["id"].get<std::string>()).status, 200);
  // Saving again answers the same copy: one track in the library, one "save" for the owner.
  EXPECT_EQ(bob->post("/api/tracks/" + track + "/save").body["track"]["id"], copy["id"]);
  // The share-page save route must also answer the existing copy rather than make a second one.
  EXPECT_EQ(bob->post("/api/share/" + s["slug"].get<std::string>() + "/save/" + track).body["track"]["id"], copy["id"]);
  int copies = 0, saves = 0;
  const auto library = bob->get("/api/tracks"), notifications = alice->get("/api/notifications");
  // Adding the comparison result counts 1 per track titled "Night Drive" in bob's library.
  for (const auto& t : library.body["tracks"]) copies += t["title"] == "Night Drive";
  for (const auto& n : notifications.body["notifications"])
    saves += n["type"] == "save" && n["title"].get<std::string>().find("Night Drive") != std::string::npos;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(saves, 1);
  // Others can't save what wasn't shared with them; stream-only shares can't be saved.
  EXPECT_EQ(carol->post("/api/tracks/" + track + "/save").status, 404);
  // Carol now has a stream-only share, so her save changes from 404 (no access at all) to 403
  // (access but no right to save).
  share(*alice, {{"targetId", track}, {"toUsername", "carol"}});
  EXPECT_EQ(carol->post("/api/tracks/" + track + "/save").status, 403);
  // The copy keeps playing after the owner deletes the original.
  ASSERT_EQ(alice->del("/api/tracks/" + track).status, 200);
  auto audio = bob->get("/api/tracks/" + copy["id"].get<std::string>()).body["track"]["audioUrl"].get<std::string>();
  // The audio URL is cut back to its `/api/` path so the keyless Visitor fetches it with no
  // credentials.
  EXPECT_EQ(Visitor(server->port()).get(audio.substr(audio.find("/api/"))).status, 200);
}

// Each case sends one bad body and expects a specific status. 400 is expected for malformed
// values, 404 for targets or recipients that don't exist or aren't the sender's.
TEST_F(SharesTest, CreateShareRefusesBadInput) {
  auto track = uploadTrackId(*alice, "Refusals");
  auto others = uploadTrackId(*bob, "Not yours");
  struct Case {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"targetType", "album"}, {"targetId", track}}, 400},
      {{{"targetId", "trk_missing"}}, 404},
      {{{"targetId", others}}, 404},
      {{{"targetType", "vaelo"}, {"targetId", track}}, 404},
      {{{"targetId", track}, {"toUsername", "alice"}}, 400},
      {{{"targetId", track}, {"toUsername", "nobody_here"}}, 404},
      {{{"targetId", track}, {"permission", "edit"}}, 400},
      {{{"targetId", track}, {"expiresInDays", -1}}, 400},
      {{{"targetId", track}, {"expiresInDays", 1.5}}, 400},
      {{{"targetId", track}, {"maxUses", 0}}, 400},
      {{{"targetId", track}, {"theme", {{"surface", "neon"}}}}, 400},
      {{{"targetId", track}, {"theme", {{"surface", "paper"}, {"accent", "red"}}}}, 400},
      {{{"targetId", track}, {"scope", {{"credits", "yes"}}}}, 400},
      {{{"targetId", 42}}, 400},
  };
  // Every body starts as a track share and the case overlays it. So the "album" and "vaelo" cases
  // replace the type: an unknown type is 400, while a vaelo id that is really a track id is 404.
  for (const auto& c : cases) {
    nlohmann::json body = {{"targetType", "track"}};
    body.update(c.body);
    auto r = alice->post("/api/shares", body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << " → " << r.raw;
    // Every refusal, whatever its status, must still answer a JSON object with a string `error`.
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << r.raw;
  }
  // A body that is not valid JSON is refused before any field is read.
  EXPECT_EQ(alice->send("POST", "/api/shares", "{nope", "application/json").status, 400);
  EXPECT_EQ(server->anonymous().post("/api/shares", {{"targetType", "track"}, {"targetId", track}}).status, 401);
  EXPECT_EQ(alice->get("/api/shares?box=elsewhere").status, 400);
  // A theme with a surface and no accent is accepted and echoed as sent, unlike the
  // paper-with-"red" case above.
  auto themed = share(*alice, {{"targetId", track}, {"theme", {{"surface", "paper"}}}});
  EXPECT_EQ(themed["theme"], (nlohmann::json{{"surface", "paper"}}));
}

TEST_F(SharesTest, RecipientWhoHasNotFinishedSettingUpIsNamedSo) {
  auto track = uploadTrackId(*alice, "Early");
  // Dora exists but has no username, so sharing to her fails differently from sharing to nobody.
  server->addMember("Dora");  // given a name, no username chosen yet
  const std::pair<const char*, const char*> cases[] = {
      {" @dora", "@dora hasn’t finished setting up their profile yet."},
      {"nobody_here", "No member is called @nobody_here."},
  };
  // Both cases answer 404, and only the error text tells an unfinished member from a missing one.
  // The " @dora" case also shows the name is trimmed before lookup.
  for (const auto& [typed, text] : cases) {
    auto r = alice->post("/api/shares", {{"targetType", "track"}, {"targetId", track}, {"toUsername", typed}});
    EXPECT_EQ(r.status, 404) << r.raw;
    EXPECT_EQ(r.body["error"], text);
  }
}

TEST_F(SharesTest, LinkPageAsksForPasswordLimitsPeopleAndCountsOpensAndPlays) {
  auto track = uploadTrackId(*alice, "Locked Groove");
  // The password is given with spaces around it, yet `s3cret` is accepted later, so the server
  // trims it. `maxUses` 2 limits how many separate visitors get in.
  auto s = share(*alice, {{"targetId", track}, {"permission", "download"}, {"maxUses", 2}, {"password", " s3cret "},
                          {"watermark", true}, {"theme", {{"surface", "sky"}, {"accent", "#22c55e"}}}});
  std::string page = "/s/" + s["slug"].get<std::string>();
  EXPECT_TRUE(s["sharedWithUsername"].is_null());
  EXPECT_TRUE(s["hasPassword"]);

  // A Visitor keeps the cookies the page sets, so one Visitor stands for one person across
  // requests.
  Visitor first(server->port());
  auto locked = first.get(page);
  EXPECT_EQ(locked.status, 200);
  EXPECT_NE(locked.raw.find("password"), std::string::npos);
  EXPECT_EQ(locked.raw.find("/audio/"), std::string::npos);  // no audio before the password
  EXPECT_EQ(first.get(page + "/audio/" + track).status, 403);
  EXPECT_EQ(first.post(page, "password=wrong").status, 401);
  // The right password answers a 303 redirect, and the cookie it sets is what lets the next GET
  // show the unlocked page.
  EXPECT_EQ(first.post(page, "password=s3cret").status, 303);
  auto open = first.get(page);
  ASSERT_EQ(open.status, 200);
  EXPECT_NE(open.raw.find("Locked Groove"), std::string::npos);
  EXPECT_NE(open.raw.find("Watermarked"), std::string::npos);
  EXPECT_NE(open.raw.find("#0b1220"), std::string::npos);  // the sky surface
  EXPECT_NE(open.raw.find("#22c55e"), std::string::npos);
  auto audio = first.get(page + "/audio/" + track);
  EXPECT_EQ(audio.status, 302);
  EXPECT_EQ(audio.header("Location").rfind("/api/", 0), 0u);
  EXPECT_EQ(first.post(page + "/play/" + track).status, 200);
  EXPECT_EQ(first.get(page + "/download/" + track).status, 302);
  // A track that is not part of the share is 404 even for an admitted visitor.
  EXPECT_EQ(first.post(page + "/play/trk_elsewhere").status, 404);

  // Each Visitor has its own cookie jar. The third is therefore a third person and is turned away
  // once two have been admitted.
  Visitor second(server->port()), third(server->port());
  second.post(page, "password=s3cret");
  EXPECT_EQ(second.get(page).status, 200);
  third.post(page, "password=s3cret");
  EXPECT_EQ(third.get(page).status, 403);  // a third person is beyond the limit
  EXPECT_EQ(first.get(page).status, 200);  // people already admitted come back

  auto sent = findById(alice->get("/api/shares?box=sent").body["shares"], s["id"]);
  EXPECT_EQ(sent["opens"], 3);
  // Exactly one play was posted, at the `/play/` call for `track`; the bad-id play answered 404
  // and is not counted.
  EXPECT_EQ(sent["plays"], 1);
  EXPECT_TRUE(sent["lastViewedAt"].is_string());
  auto notes = alice->get("/api/notifications").body["notifications"];
  EXPECT_GE(count(notes, "stream"), 1);
  EXPECT_GE(count(notes, "download"), 1);
  // The track's play list counts the link play too.
  EXPECT_EQ(alice->get("/api/tracks/" + track + "/plays").body["stats"]["count"], 1);

  // A stream-only link offers no download.
  auto stream = share(*alice, {{"targetId", track}});
  Visitor v(server->port());
  std::string streamPage = "/s/" + stream["slug"].get<std::string>();
  auto shown = v.get(streamPage);
  EXPECT_EQ(shown.raw.find("/download/"), std::string::npos);
  EXPECT_EQ(v.get(streamPage + "/download/" + track).status, 403);
}

TEST_F(SharesTest, ExpiryRevocationAndSleepModeEndAccess) {
  auto track = uploadTrackId(*alice, "Sleepy");
  // Three shares: a plain link, a link with a 7-day expiry, and a member share to bob with a
  // follow-up on alice's calendar.
  auto a = share(*alice, {{"targetId", track}});
  auto b = share(*alice, {{"targetId", track}, {"expiresInDays", 7}});
  auto c = share(*alice, {{"targetId", track}, {"toUsername", "bob"}, {"followUpDays", 14}});
  EXPECT_TRUE(b["expiresAt"].is_string());
  Visitor v(server->port());
  auto pageOf = [](const nlohmann::json& s) { return "/s/" + s["slug"].get<std::string>(); };

  // Moving the expiry into the past stands in for waiting seven days; an expired page answers 410
  // and says so.
  sql(*server, "UPDATE shares SET expires_at = '2000-01-01T00:00:00.000Z' WHERE uid = '" + b["id"].get<std::string>() + "'");
  auto expired = v.get(pageOf(b));
  EXPECT_EQ(expired.status, 410);
  EXPECT_NE(expired.raw.find("expired"), std::string::npos);

  ASSERT_EQ(alice->del("/api/shares/" + a["id"].get<std::string>()).status, 200);
  EXPECT_EQ(v.get(pageOf(a)).status, 410);
  // Bob is the recipient, yet he cannot delete the share, and the 404 hides that it exists.
  EXPECT_EQ(bob->del("/api/shares/" + c["id"].get<std::string>()).status, 404);  // only the sender revokes

  // A forward link of a song alice sent bob goes to sleep with her shares.
  auto message = alice->multipart(
      "/api/messages", {{"payload",
                         nlohmann::json{{"toUsername", "bob"},
                                        {"body", "listen"},
                                        {"songs", {{{"trackId", track}, {"accessExpiresAt", nullptr}, {"allowReshare", true}}}}}
                             .dump(),
                         "", ""}});
  // The song is sent with `allowReshare` true, which is what lets bob turn the attachment into a
  // public forward link.
  ASSERT_EQ(message.status, 200) << message.raw;
  auto attachment = message.body["message"]["attachments"][0]["id"].get<std::string>();
  auto link = bob->post("/api/messages/attachments/" + attachment + "/forward");
  ASSERT_EQ(link.status, 200) << link.raw;
  auto forward = link.body["link"]["url"].get<std::string>();
  EXPECT_EQ(Visitor(server->port()).get(forward).status, 200);

  // The sent box no longer lists share `a` but still holds `b`, `c` and alice's shares from
  // earlier tests. The forward link is bob's, so it is not in this count.
  auto before = alice->get("/api/shares?box=sent").body["shares"].size();
  auto sleep = alice->post("/api/shares/revoke-all");
  ASSERT_EQ(sleep.status, 200);
  // The expected count is the sent shares plus 1 for bob's forward link of alice's song, which
  // revoke-all ends as well.
  EXPECT_EQ(sleep.body["count"], before + 1);  // the sent shares plus the forward link
  EXPECT_TRUE(alice->get("/api/shares?box=sent").body["shares"].empty());
  EXPECT_TRUE(findById(bob->get("/api/shares?box=received").body["shares"], c["id"]).is_null());
  EXPECT_EQ(Visitor(server->port()).get(forward).status, 410);
  auto events = alice->get("/api/calendar").body["events"];
  for (const auto& e : events) EXPECT_NE(e["source"], "followup");
  // A second revoke-all finds nothing left and answers 0.
  EXPECT_EQ(alice->post("/api/shares/revoke-all").body["count"], 0);
}

TEST_F(SharesTest, VaeloSharePlaysAndSavesWhole) {
  auto one = uploadTrackId(*alice, "One"), two = uploadTrackId(*alice, "Two"), other = uploadTrackId(*alice, "Other");
  // The vaelo holds "One" and "Two" only, so "Other" serves as a track outside the share.
  auto vaelo = alice->post("/api/vaelos", {{"name", "Demo tape"}, {"trackIds", {one, two}}}).body["vaelo"];
  auto s = share(*alice, {{"targetType", "vaelo"}, {"targetId", vaelo["id"]}, {"toUsername", "bob"},
                          {"permission", "download"}});
  std::string base = "/api/share/" + s["slug"].get<std::string>();
  EXPECT_EQ(bob->post(base + "/play/" + one).status, 200);
  EXPECT_EQ(bob->post(base + "/play/" + other).status, 404);
  // Carol is not the recipient, so even a track inside the vaelo is 404 for her.
  EXPECT_EQ(carol->post(base + "/play/" + one).status, 404);
  auto saved = bob->post(base + "/save-vaelo");
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["vaelo"]["name"], "Demo tape");
  ASSERT_EQ(saved.body["vaelo"]["trackIds"].size(), 2u);
  EXPECT_EQ(bob->get("/api/vaelos/" + saved.body["vaelo"]["id"].get<std::string>()).body["vaelo"]["trackIds"].size(), 2u);
  auto single = bob->post(base + "/save/" + two);
  EXPECT_EQ(single.status, 200);
  EXPECT_EQ(single.body["track"]["title"], "Two");
  auto sent = findById(alice->get("/api/shares?box=sent").body["shares"], s["id"]);
  // Only the first play succeeded; the 404 plays for "Other" and for carol are not counted.
  EXPECT_EQ(sent["plays"], 1);
}
