// Notifications from each kind of event, the calendar, workspaces scoping the library, and the
// member features around them: friends, profiles, contacts, feed, roster, videos, inboxes,
// referrals and account deletion requests.
#include "social_fixture.hpp"

#include <set>

using namespace vaelo::test;

class MemberFeaturesTest : public ThreeMemberSuite<MemberFeaturesTest> {};

TEST_F(MemberFeaturesTest, EventsNotifyAndMutingSilencesOnlyActivity) {
  // Runs twice, with a differently named owner each time, so the muted pass never counts
  // notifications from the unmuted pass. Bob takes part in both passes.
  for (bool muted : {false, true}) {
    auto owner = server->member(muted ? "quiet_owner" : "loud_owner");
    auto ownerName = owner.get("/api/me").body["user"]["username"].get<std::string>();
    ASSERT_EQ(owner.patch("/api/me", {{"settings", {{"muteActivityNotifications", muted}}}}).status, 200);
    // This is the same bodyless POST that marks every notification read (see 167-168). Here it
    // runs before any event, so the counts below start from zero unread.
    ASSERT_EQ(owner.post("/api/notifications").status, 200);
    auto track = uploadTrackId(owner, "Tune");
    // stream + download through a link, save by a member it was shared with
    auto link = owner.post("/api/shares", {{"targetType", "track"}, {"targetId", track}, {"permission", "download"}})
                    .body["share"]["slug"].get<std::string>();
    // Visitor sends requests without a member key. Opening the link page, playing and downloading
    // through a download-permission share give the stream and download events.
    Visitor v(server->port());
    v.get("/s/" + link);
    v.post("/s/" + link + "/play/" + track);
    v.get("/s/" + link + "/download/" + track);
    // This direct share to bob is what lets bob save the track on the next line, which gives the
    // save event.
    owner.post("/api/shares", {{"targetType", "track"}, {"targetId", track}, {"toUsername", "bob"}, {"permission", "download"}});
    ASSERT_EQ(bob->post("/api/tracks/" + track + "/save").status, 200);
    // share received, message, friend request, inbox submission
    bob->post("/api/shares", {{"targetType", "track"}, {"targetId", uploadTrackId(*bob, "Back")}, {"toUsername", ownerName}});
    ASSERT_EQ(bob->post("/api/messages", {{"toUsername", ownerName}, {"body", "hello"}}).status, 200);
    ASSERT_EQ(bob->post("/api/friends", {{"username", ownerName}}).status, 200);
    auto inbox = owner.post("/api/inboxes", {{"name", "Demos"}}).body["inbox"]["slug"].get<std::string>();
    httplib::Client cli("127.0.0.1", server->port());
    // The inbox form is posted publicly as multipart. The empty strings are the filename and
    // content type of the plain "name" field; the file part carries a generated WAV.
    auto posted = cli.Post("/i/" + inbox, httplib::MultipartFormDataItems{{"name", "Fan", "", ""},
                                                                        {"file", makeWav(0.2), "demo.wav", "audio/wav"}});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);

    // The table counts one of each event, because each action above ran exactly once.
    auto list = owner.get("/api/notifications").body["notifications"];
    struct Expect {
      const char* type;
      int loud;
    } expected[] = {{"stream", 1}, {"download", 1}, {"save", 1}, {"share", 1}, {"message", 1}, {"friend", 1}, {"inbox", 1}};
    for (const auto& e : expected) {
      // Only stream, download and save count as activity. For the muted owner these must be
      // absent, while share, message, friend and inbox each still arrive once. So "download" with
      // muted=true expects 0, and "message" with muted=true expects 1.
      bool activity = std::string(e.type) == "stream" || std::string(e.type) == "download" || std::string(e.type) == "save";
      EXPECT_EQ(count(list, e.type), muted && activity ? 0 : e.loud) << e.type << " muted=" << muted;
    }
    // The unread counter must equal the list length, since every notification was just created and
    // none has been read.
    auto unread = owner.get("/api/notifications/unread").body["count"].get<int>();
    EXPECT_EQ(unread, static_cast<int>(list.size()));
    for (const auto& n : list) {
      EXPECT_TRUE(n["readAt"].is_null());
      EXPECT_TRUE(n["title"].is_string() && !n["title"].get<std::string>().empty());
    }
    // Marking all read must zero the counter and put a readAt string on the first listed entry.
    ASSERT_EQ(owner.post("/api/notifications").status, 200);
    EXPECT_EQ(owner.get("/api/notifications/unread").body["count"], 0);
    EXPECT_TRUE(owner.get("/api/notifications").body["notifications"][0]["readAt"].is_string());
  }
  EXPECT_TRUE(carol->get("/api/notifications").body["notifications"].empty());  // nobody else's
}

TEST_F(MemberFeaturesTest, CalendarEntriesBelongToTheirMember) {
  // The padded title, whitespace-only client and null notes test trimming and blank-to-null
  // handling on create.
  nlohmann::json body = {{"title", " Release day "}, {"type", "release"}, {"startDate", "2025-03-04"},
                         {"client", "  "}, {"notes", nullptr}, {"remindDaysBefore", {7}}};
  auto made = alice->post("/api/calendar", body);
  ASSERT_EQ(made.status, 200) << made.raw;
  auto e = made.body["event"];
  EXPECT_EQ(e["title"], "Release day");
  EXPECT_EQ(e["source"], "event");
  // A client that is only spaces comes back null, not an empty string.
  EXPECT_TRUE(e["client"].is_null());
  EXPECT_EQ(e["remindDaysBefore"], nlohmann::json({7}));
  std::string path = "/api/calendar/" + e["id"].get<std::string>();

  // The patch sets a full timestamp and clears the reminders with an empty array. Fields it leaves
  // out, such as title, keep their values.
  auto changed = alice->patch(path, {{"startDate", "2025-03-04T23:30:00Z"}, {"remindDaysBefore", nlohmann::json::array()},
                                     {"client", "Maya"}});
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body["event"]["startDate"], "2025-03-04T23:30:00Z");
  EXPECT_EQ(changed.body["event"]["client"], "Maya");
  EXPECT_EQ(changed.body["event"]["title"], "Release day");
  // Another member's event answers 404, not 403, for both patch and delete, and bob's own calendar
  // stays empty.
  EXPECT_EQ(bob->patch(path, {{"title", "mine"}}).status, 404);
  EXPECT_EQ(bob->del(path).status, 404);
  EXPECT_TRUE(bob->get("/api/calendar").body["events"].empty());

  // The refused changes are an empty title, an unknown type, an impossible date (February 30),
  // non-date text, a negative reminder, a reminder given as a string, and this color value. Each
  // one must fail both on create and on patch.
  struct Case {
    nlohmann::json change;
  } refused[] = {{{{"title", ""}}}, {{{"type", "party"}}}, {{{"startDate", "2025-02-30"}}}, {{{"startDate", "soon"}}},
                 {{{"remindDaysBefore", {-1}}}}, {{{"remindDaysBefore", "7"}}}, {{{"color", "blue"}}}};
  for (const auto& c : refused) {
    // update replaces keys in the copy, so only the field under test differs from the body
    // accepted at 177.
    auto create = body;
    create.update(c.change);
    EXPECT_EQ(alice->post("/api/calendar", create).status, 400) << c.change.dump();
    EXPECT_EQ(alice->patch(path, c.change).status, 400) << c.change.dump();
  }
  // Delete is not idempotent: the second delete finds nothing and answers 404.
  EXPECT_EQ(alice->del(path).status, 200);
  EXPECT_EQ(alice->del(path).status, 404);

  // When nothing is connected the status is exactly connected false with a null email, and
  // disconnecting still answers 200.
  EXPECT_EQ(alice->get("/api/google/status").body, (nlohmann::json{{"connected", false}, {"email", nullptr}}));
  EXPECT_EQ(alice->post("/api/google/disconnect").status, 200);
  // The connect page answers without a key. The test only checks that its text contains "online
  // service".
  auto page = server->anonymous().get("/api/google/connect");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.raw.find("online service"), std::string::npos);
}

TEST_F(MemberFeaturesTest, WorkspaceHeaderScopesTheLibrary) {
  auto made = alice->post("/api/workspaces", {{"name", "Label Team"}});
  ASSERT_EQ(made.status, 200) << made.raw;
  auto ws = made.body["workspace"]["id"].get<std::string>();
  EXPECT_EQ(made.body["workspace"]["role"], "owner");
  // Sending this header with the workspace id moves library routes into that workspace's scope.
  httplib::Headers in = {{"x-vaelo-workspace", ws}};

  auto personal = uploadTrackId(*alice, "Personal cut");
  // Uploading with the header files the track under the workspace rather than in the personal
  // library.
  auto team = uploadTrackId(*alice, "Team cut", in);
  // Collects track ids from a list reply into a set, so the comparisons ignore order.
  auto ids = [](const Reply& r) {
    std::set<std::string> out;
    for (const auto& t : r.body["tracks"]) out.insert(t["id"]);
    return out;
  };
  // The scoped list holds exactly the team track. The unscoped list holds the personal track and
  // not the team one, so the two scopes do not overlap.
  EXPECT_EQ(ids(alice->get("/api/tracks", in)), (std::set<std::string>{team}));
  EXPECT_TRUE(ids(alice->get("/api/tracks")).count(personal));
  EXPECT_FALSE(ids(alice->get("/api/tracks")).count(team));

  // Outsiders get 403 with the header; members see the team's tracks once invited.
  EXPECT_EQ(bob->get("/api/tracks", in).status, 403);
  // A made-up workspace id gets the same 403 as a real workspace the member is not in.
  EXPECT_EQ(bob->get("/api/tracks", {{"x-vaelo-workspace", "wsp_made_up"}}).status, 403);
  auto invited = alice->post("/api/workspaces/" + ws + "/members", {{"username", "bob"}});
  ASSERT_EQ(invited.status, 200) << invited.raw;
  EXPECT_EQ(invited.body["workspace"]["members"].size(), 2u);
  EXPECT_EQ(ids(bob->get("/api/tracks", in)), (std::set<std::string>{team}));
  // Index 0 works because bob belongs to only this one workspace at this point.
  EXPECT_EQ(bob->get("/api/workspaces").body["workspaces"][0]["role"], "member");
  // Inviting an existing member again conflicts with 409. Inviting someone directly as owner is
  // refused with 400.
  EXPECT_EQ(alice->post("/api/workspaces/" + ws + "/members", {{"username", "bob"}}).status, 409);
  EXPECT_EQ(alice->post("/api/workspaces/" + ws + "/members", {{"username", "carol"}, {"role", "owner"}}).status, 400);

  // Shares follow the scope too.
  nlohmann::json teamShare = {{"targetType", "track"}, {"targetId", team}};
  // send is used so the header can go with a POST. The share bob makes inside the scope shows in
  // alice's scoped sent box and not her personal one, so a scoped sent box lists the workspace's
  // shares, not only the caller's.
  ASSERT_EQ(bob->send("POST", "/api/shares", teamShare.dump(), "application/json", in).status, 200);
  EXPECT_EQ(alice->get("/api/shares?box=sent", in).body["shares"].size(), 1u);
  EXPECT_TRUE(alice->get("/api/shares?box=sent").body["shares"].empty());

  // Roles: members can't manage; admins can; the owner stays.
  auto bobId = bob->get("/api/me").body["user"]["id"].get<std::string>();
  auto aliceId = alice->get("/api/me").body["user"]["id"].get<std::string>();
  EXPECT_EQ(bob->patch("/api/workspaces/" + ws, {{"name", "Mine"}}).status, 403);
  EXPECT_EQ(bob->post("/api/workspaces/" + ws + "/members", {{"username", "carol"}}).status, 403);
  // Once promoted to admin, bob can rename the workspace, but he still cannot remove the owner or
  // delete the workspace.
  EXPECT_EQ(alice->patch("/api/workspaces/" + ws + "/members/" + bobId, {{"role", "admin"}}).status, 200);
  EXPECT_EQ(bob->patch("/api/workspaces/" + ws, {{"name", "Label Team 2"}}).body["workspace"]["name"], "Label Team 2");
  EXPECT_EQ(bob->del("/api/workspaces/" + ws + "/members/" + aliceId).status, 403);
  EXPECT_EQ(bob->del("/api/workspaces/" + ws).status, 403);
  // A non-member gets 404 on the workspace itself, while library routes sent with the header
  // answer 403.
  EXPECT_EQ(carol->get("/api/workspaces/" + ws).status, 404);

  // Removing a member ends their access; deleting the workspace returns its rows home.
  EXPECT_EQ(alice->del("/api/workspaces/" + ws + "/members/" + bobId).status, 200);
  // Removing bob takes effect at once: his next scoped request is refused.
  EXPECT_EQ(bob->get("/api/tracks", in).status, 403);
  EXPECT_EQ(alice->del("/api/workspaces/" + ws).status, 200);
  // After the workspace is deleted, even the former owner's header is refused, and the team track
  // shows in alice's personal list.
  EXPECT_EQ(alice->get("/api/tracks", in).status, 403);
  EXPECT_TRUE(ids(alice->get("/api/tracks")).count(team));
  // A name made only of spaces is refused.
  EXPECT_EQ(alice->post("/api/workspaces", {{"name", "  "}}).status, 400);
}

TEST_F(MemberFeaturesTest, FriendsProfilesContactsAndFeed) {
  auto dana = server->member("dana");
  // With a private profile, non-friends still get a profile reply with the display name and
  // visible false, but no bio, and the feed answers 403.
  ASSERT_EQ(dana.patch("/api/me", {{"bio", "Producer"}, {"settings", {{"profileVisibility", "private"}}}}).status, 200);
  auto hidden = alice->get("/api/users/dana").body["profile"];
  EXPECT_EQ(hidden["displayName"], "dana");
  EXPECT_FALSE(hidden["visible"]);
  EXPECT_FALSE(hidden.contains("bio"));
  EXPECT_EQ(alice->get("/api/users/dana/feed").status, 403);
  EXPECT_EQ(alice->get("/api/users/nobody_at_all").status, 404);

  // A leading @ and different letter case still find dana. Befriending oneself is 400.
  EXPECT_EQ(alice->post("/api/friends", {{"username", "@Dana"}}).body["status"], "requested");
  EXPECT_EQ(alice->post("/api/friends", {{"username", "alice"}}).status, 400);
  auto incoming = dana.get("/api/friends").body["incoming"];
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(alice->post("/api/friends/" + incoming[0]["id"].get<std::string>()).status, 403);  // only dana accepts
  EXPECT_EQ(dana.post("/api/friends/" + incoming[0]["id"].get<std::string>()).body["status"], "friends");
  auto visible = alice->get("/api/users/dana").body["profile"];
  EXPECT_TRUE(visible["visible"]);
  EXPECT_EQ(visible["bio"], "Producer");
  EXPECT_EQ(visible["friendStatus"], "friends");
  EXPECT_EQ(alice->get("/api/friends").body["friends"][0]["username"], "dana");

  auto danaId = visible["id"].get<std::string>();
  // A contact is keyed by the other member's id and holds the caller's nickname and note for that
  // member.
  auto note = alice->patch("/api/contacts/" + danaId, {{"nickname", "D"}, {"note", "Met at the expo"}});
  ASSERT_EQ(note.status, 200);
  EXPECT_EQ(note.body["contact"]["note"], "Met at the expo");
  // A null note clears only the note; the nickname from the previous patch stays.
  EXPECT_EQ(alice->patch("/api/contacts/" + danaId, {{"note", nullptr}}).body["contact"],
            (nlohmann::json{{"userId", danaId}, {"nickname", "D"}, {"note", nullptr}}));
  EXPECT_EQ(alice->get("/api/users/dana").body["profile"]["nickname"], "D");
  // The nickname belongs to alice's contact entry only, so bob sees null.
  EXPECT_TRUE(bob->get("/api/users/dana").body["profile"]["nickname"].is_null());
  EXPECT_EQ(alice->patch("/api/contacts/usr_unknown", {{"note", "x"}}).status, 404);

  // The feed: post, like, comment, repost, delete.
  auto vaelo = dana.post("/api/vaelos", {{"name", "Beat pack"}, {"trackIds", {uploadTrackId(dana, "Beat")}}}).body["vaelo"]["id"];
  // Posting puts a vaelo on the feed, and the reply carries its share url. Cutting the url from
  // "/s/" turns it into a path the Visitor can request.
  auto post = dana.post("/api/feed", {{"vaeloId", vaelo}, {"caption", "new pack"}});
  ASSERT_EQ(post.status, 200) << post.raw;
  auto postId = post.body["post"]["id"].get<std::string>();
  EXPECT_EQ(post.body["post"]["vaelo"]["trackCount"], 1);
  auto link = post.body["post"]["vaelo"]["url"].get<std::string>();
  EXPECT_EQ(Visitor(server->port()).get(link.substr(link.find("/s/"))).status, 200);
  EXPECT_EQ(bob->post("/api/feed/" + postId + "/like").status, 404);  // a stranger to a private profile
  EXPECT_EQ(alice->post("/api/feed/" + postId + "/like").body["post"]["likeCount"], 1);
  // Liking twice leaves the count at 1, so like does not toggle.
  EXPECT_EQ(alice->post("/api/feed/" + postId + "/like").body["post"]["likeCount"], 1);
  EXPECT_EQ(alice->post("/api/feed/" + postId + "/comments", {{"body", "  fire "}}).body["comment"]["body"], "fire");
  EXPECT_EQ(alice->post("/api/feed/" + postId + "/comments", {{"body", " "}}).status, 400);
  auto repost = alice->post("/api/feed/" + postId + "/repost");
  ASSERT_EQ(repost.status, 200);
  // A second repost returns the same repost id. The author reposting their own post is 400.
  EXPECT_EQ(alice->post("/api/feed/" + postId + "/repost").body["post"]["id"], repost.body["post"]["id"]);
  EXPECT_EQ(dana.post("/api/feed/" + postId + "/repost").status, 400);
  auto feed = alice->get("/api/users/dana/feed").body["posts"];
  ASSERT_EQ(feed.size(), 1u);
  // The counts reflect the one accepted comment (the blank one was refused) and the single repost.
  EXPECT_EQ(feed[0]["commentCount"], 1);
  EXPECT_EQ(feed[0]["repostCount"], 1);
  EXPECT_TRUE(feed[0]["liked"]);
  EXPECT_EQ(alice->del("/api/feed/" + postId).status, 403);
  EXPECT_EQ(dana.del("/api/feed/" + postId).status, 200);
  // Deleting the post also ends its share link, which then answers 410.
  EXPECT_EQ(Visitor(server->port()).get(link.substr(link.find("/s/"))).status, 410);
  EXPECT_EQ(dana.post("/api/feed", {{"vaeloId", "vlo_nope"}}).status, 404);

  // When dana unfriends alice by id, dana's profile goes back to hidden for alice.
  EXPECT_EQ(dana.del("/api/friends/" + alice->get("/api/me").body["user"]["id"].get<std::string>()).status, 200);
  EXPECT_FALSE(alice->get("/api/users/dana").body["profile"]["visible"]);
}

TEST_F(MemberFeaturesTest, RosterVideosAndInboxes) {
  // Links are validated on create: a javascript: url is refused with 400, like a blank name.
  auto artist = bob->post("/api/artists", {{"name", "Mila"}, {"links", {{{"label", "Site"}, {"url", "https://mila.example"}}}}});
  ASSERT_EQ(artist.status, 200) << artist.raw;
  auto artistId = artist.body["artist"]["id"].get<std::string>();
  EXPECT_EQ(bob->post("/api/artists", {{"name", " "}}).status, 400);
  EXPECT_EQ(bob->post("/api/artists", {{"name", "X"}, {"links", {{{"url", "javascript:alert(1)"}}}}}).status, 400);
  // Multipart items are field name, content, filename and content type.
  auto image = bob->multipart("/api/artists/" + artistId + "/image", {{"file", tinyPng(), "mila.png", "image/png"}});
  ASSERT_EQ(image.status, 200) << image.raw;
  EXPECT_TRUE(image.body["artist"]["imageUrl"].is_string());
  // The image is judged by its bytes: text declared as image/png with a .png name gets 415.
  EXPECT_EQ(bob->multipart("/api/artists/" + artistId + "/image", {{"file", "not a picture", "x.png", "image/png"}}).status, 415);
  EXPECT_EQ(bob->patch("/api/artists/" + artistId, {{"bio", "Singer"}}).body["artist"]["bio"], "Singer");
  // Another member's artist answers 404.
  EXPECT_EQ(alice->get("/api/artists/" + artistId).status, 404);
  EXPECT_EQ(bob->get("/api/artists").body["artists"].size(), 1u);
  EXPECT_EQ(bob->del("/api/artists/" + artistId).status, 200);

  // These bytes are accepted and reported as MP4, while the .exe sent as application/octet-stream
  // gets 415.
  auto video = bob->multipart("/api/videos", {{"file", "fake mp4 bytes", "clip.mp4", "video/mp4"}, {"title", "Clip", "", ""}});
  ASSERT_EQ(video.status, 200) << video.raw;
  auto videoId = video.body["video"]["id"].get<std::string>();
  EXPECT_EQ(video.body["video"]["fileFormat"], "MP4");
  EXPECT_EQ(bob->multipart("/api/videos", {{"file", "bytes", "clip.exe", "application/octet-stream"}}).status, 415);
  // Linking a video to a track the caller cannot reach is 404.
  EXPECT_EQ(bob->patch("/api/videos/" + videoId, {{"trackId", "trk_not_mine"}}).status, 404);
  EXPECT_EQ(alice->get("/api/videos/" + videoId).status, 404);
  EXPECT_EQ(bob->del("/api/videos/" + videoId).status, 200);

  auto inbox = bob->post("/api/inboxes", {{"name", "Demo drop"}, {"description", "Send your best"}});
  ASSERT_EQ(inbox.status, 200);
  auto slug = inbox.body["inbox"]["slug"].get<std::string>();
  auto inboxId = inbox.body["inbox"]["id"].get<std::string>();
  Visitor fan(server->port());
  // The public inbox page needs no key and shows the inbox description.
  auto form = fan.get("/i/" + slug);
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.raw.find("Send your best"), std::string::npos);
  EXPECT_EQ(fan.get("/i/unknownslug").status, 404);
  httplib::Client cli("127.0.0.1", server->port());
  // An .exe sent as application/octet-stream is refused with 415.
  auto refused = cli.Post("/i/" + slug, httplib::MultipartFormDataItems{{"name", "Fan", "", ""},
                                                                       {"file", "MZ", "virus.exe", "application/octet-stream"}});
  EXPECT_EQ(refused->status, 415);
  // A text file named like audio is refused by its content, and nothing is listed for it.
  auto renamed = cli.Post("/i/" + slug, httplib::MultipartFormDataItems{{"name", "Fan", "", ""},
                                                                       {"file", "just my notes\n", "notes.wav", "audio/wav"}});
  EXPECT_EQ(renamed->status, 415);
  EXPECT_NE(renamed->body.find("That file isn’t audio"), std::string::npos);
  // A submission without the name field is 400.
  auto nameless = cli.Post("/i/" + slug, httplib::MultipartFormDataItems{{"file", makeWav(0.1), "a.wav", "audio/wav"}});
  EXPECT_EQ(nameless->status, 400);
  // The saved track's title is the filename without ".wav". Its artist "Rae" appears both in the
  // name field and at the start of the filename.
  auto ok = cli.Post("/i/" + slug, httplib::MultipartFormDataItems{{"name", "Rae", "", ""}, {"email", "rae@example.com", "", ""},
                                                                  {"file", makeWav(0.3), "Rae - Demo.wav", "audio/wav"}});
  EXPECT_EQ(ok->status, 200);
  auto listed = bob->get("/api/inboxes/" + inboxId).body["inbox"];
  ASSERT_EQ(listed["submissions"].size(), 1u);
  auto submission = listed["submissions"][0]["id"].get<std::string>();
  // Only the inbox owner can save a submission; others get 404.
  EXPECT_EQ(alice->post("/api/inbox-submissions/" + submission + "/save").status, 404);
  auto saved = bob->post("/api/inbox-submissions/" + submission + "/save");
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["track"]["title"], "Rae - Demo");
  EXPECT_EQ(saved.body["track"]["artistName"], "Rae");
  // Saving again returns the same track rather than making a copy.
  EXPECT_EQ(bob->post("/api/inbox-submissions/" + submission + "/save").body["track"]["id"], saved.body["track"]["id"]);
  EXPECT_EQ(bob->del("/api/inboxes/" + inboxId).status, 200);
  EXPECT_EQ(fan.get("/i/" + slug).status, 404);
  // The saved track keeps its audio after the inbox is gone.
  auto audio = bob->get("/api/tracks/" + saved.body["track"]["id"].get<std::string>()).body["track"]["audioUrl"].get<std::string>();
  // Cutting the absolute audioUrl at "/api/" gives a path an anonymous Visitor can fetch. The 200
  // shows the audio is still served after its inbox is deleted.
  EXPECT_EQ(fan.get(audio.substr(audio.find("/api/"))).status, 200);
}

TEST_F(MemberFeaturesTest, ReferralsAndDeletionRequests) {
  // The code must come back the same on every read of the referral.
  auto mine = alice->get("/api/referrals").body["referral"];
  auto code = mine["code"].get<std::string>();
  EXPECT_EQ(alice->get("/api/referrals").body["referral"]["code"], code);  // stable
  // Applying one's own code is 400 and an unknown code is 404. A code with spaces around it is
  // accepted once trimmed, and a second application is 409.
  EXPECT_EQ(alice->post("/api/referrals", {{"code", code}}).status, 400);
  EXPECT_EQ(carol->post("/api/referrals", {{"code", "nope"}}).status, 404);
  EXPECT_EQ(carol->post("/api/referrals", {{"code", " " + code + " "}}).status, 200);
  EXPECT_EQ(carol->post("/api/referrals", {{"code", code}}).status, 409);
  EXPECT_EQ(alice->get("/api/referrals").body["referral"]["count"], 1);
  EXPECT_EQ(carol->get("/api/referrals").body["referral"]["appliedCode"], code);

  auto first = carol->post("/api/account/delete-request", {{"reason", "Moving on"}});
  ASSERT_EQ(first.status, 200);
  // A repeat deletion request keeps the first requestedAt. A reason that is neither a string nor
  // null is 400.
  EXPECT_EQ(carol->post("/api/account/delete-request", {{"reason", nullptr}}).body["requestedAt"], first.body["requestedAt"]);
  EXPECT_EQ(carol->post("/api/account/delete-request", {{"reason", 5}}).status, 400);
}

TEST_F(MemberFeaturesTest, EveryNewRouteRefusesMissingKeysAndBrokenBodies) {
  // Ids in the paths such as "c", "e" or "shr_x" are made up. The expectations require the key and
  // body checks to come before any lookup of them.
  struct Route {
    const char* method;
    const char* path;
  } routes[] = {  // "POST!": a POST that takes no body
      {"POST", "/api/shares"},              {"PATCH", "/api/conversations/c"},   {"POST", "/api/conversations"},
      {"PATCH", "/api/messages/m"},         {"POST", "/api/messages/m/react"},   {"POST", "/api/notifications"},
      {"POST", "/api/calendar"},            {"PATCH", "/api/calendar/e"},        {"POST", "/api/workspaces"},
      {"POST", "/api/workspaces/w/members"}, {"POST", "/api/friends"},           {"PATCH", "/api/contacts/u"},
      {"POST", "/api/feed"},                {"POST", "/api/feed/p/comments"},    {"POST", "/api/artists"},
      {"POST", "/api/inboxes"},             {"POST", "/api/referrals"},          {"POST", "/api/account/delete-request"},
      {"GET", "/api/shares?box=sent"},      {"POST!", "/api/shares/revoke-all"}, {"DELETE", "/api/shares/shr_x"},
      {"POST!", "/api/tracks/trk_x/save"},  {"POST!", "/api/share/abc/save-vaelo"},
      {"POST!", "/api/share/abc/play/trk_x"}, {"GET", "/api/conversations"},   {"GET", "/api/messages/unread"},
      {"POST!", "/api/messages/attachments/a/forward"}, {"GET", "/api/notifications"}, {"GET", "/api/calendar"},
      {"GET", "/api/google/status"},        {"GET", "/api/workspaces"},          {"GET", "/api/friends"},
      {"GET", "/api/users/alice"},          {"GET", "/api/artists"},             {"GET", "/api/videos"},
      {"GET", "/api/inboxes"},              {"POST!", "/api/inbox-submissions/s/save"}, {"GET", "/api/referrals"},
  };
  auto anonymous = server->anonymous();
  for (const auto& r : routes) {
    std::string method = r.method;
    // readsBody is worked out before "POST!" is rewritten, so bodyless POSTs get only the
    // missing-key check.
    bool readsBody = method == "POST" || method == "PATCH";
    if (method == "POST!") method = "POST";  // takes no body
    // GET routes are requested plainly. The rest send a well-formed empty object, so a 401 can
    // only come from the missing key.
    auto noKey = method == "GET" ? anonymous.get(r.path) : anonymous.send(method, r.path, "{}", "application/json");
    EXPECT_EQ(noKey.status, 401) << method << " " << r.path;
    EXPECT_TRUE(noKey.body.is_object() && noKey.body["error"].is_string()) << r.path;
    if (!readsBody) continue;
    // Both a truncated JSON text and a JSON array must get 400, so each route needs a JSON object
    // as its body.
    auto broken = alice->send(method, r.path, "{\"unterminated", "application/json");
    EXPECT_EQ(broken.status, 400) << method << " " << r.path << " " << broken.raw;
    auto listBody = alice->send(method, r.path, "[1, 2]", "application/json");
    EXPECT_EQ(listBody.status, 400) << method << " " << r.path << " " << listBody.raw;
    EXPECT_TRUE(listBody.body.is_object() && listBody.body["error"].is_string()) << r.path;
  }
  // A workspace header naming a workspace the member isn't in is refused on library routes.
  for (const char* path : {"/api/shares?box=sent", "/api/artists", "/api/videos", "/api/inboxes"})
    EXPECT_EQ(alice->get(path, {{"x-vaelo-workspace", "wsp_not_mine"}}).status, 403) << path;
}
