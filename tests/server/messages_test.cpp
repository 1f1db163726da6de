// Conversations: reading and unread counts, message actions, who may message whom,
// attachments with listening windows and forward links, groups.
#include "social_fixture.hpp"

#include <chrono>
#include <ctime>
#include <thread>

using namespace vaelo::test;

namespace {

// Builds the text of the "payload" form field. Every key the message route reads starts as null or
// an empty array, and update then overwrites only the keys a case gives. So toUsername "bob" with
// body "hi" still sends a null replyToId and empty songs.
std::string payload(nlohmann::json fields) {
  nlohmann::json p = {{"toUsername", nullptr}, {"conversationId", nullptr}, {"body", nullptr}, {"replyTrackId", nullptr},
                      {"replyToId", nullptr},  {"songs", nlohmann::json::array()}, {"vaelos", nlohmann::json::array()}};
  p.update(fields);
  return p.dump();
}

// The payload part is put ahead of any file parts passed in, and the whole form goes to
// /api/messages.
Reply send(const Api& from, nlohmann::json fields, httplib::MultipartFormDataItems files = {}) {
  files.insert(files.begin(), {"payload", payload(std::move(fields)), "", ""});
  return from.multipart("/api/messages", files);
}

// Returns UTC now plus the given seconds in ISO 8601 with zero milliseconds; isoIn(-60) is one
// minute in the past. gmtime returns a shared static struct, which strftime uses at once.
std::string isoIn(int seconds) {
  std::time_t t = std::time(nullptr) + seconds;
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&t));
  return buf;
}

}  // namespace

class MessagesTest : public ThreeMemberSuite<MessagesTest> {
 protected:
  // Finds the caller's conversation whose otherUsername matches. Returns JSON null when there is
  // none, which callers test with is_null.
  static nlohmann::json conversationWith(const Api& api, const std::string& other) {
    auto list = api.get("/api/conversations").body["conversations"];
    for (const auto& c : list)
      if (c["otherUsername"] == other) return c;
    return nullptr;
  }
};

TEST_F(MessagesTest, ARecipientWhoHasNotFinishedSettingUpIsNamedSo) {
  // The recipient is made with addMember rather than member. Sending to them must fail with 404
  // and an error that names @elio.
  server->addMember("elio");
  auto r = send(*alice, {{"toUsername", "elio"}, {"body", "Hi"}});
  EXPECT_EQ(r.status, 404) << r.raw;
  EXPECT_EQ(r.body["error"], "@elio hasn’t finished setting up their profile yet.");
}

TEST_F(MessagesTest, DirectConversationReadsRepliesAndMessageActions) {
  // A leading @ on the username is accepted, and the padded body is stored trimmed.
  auto first = send(*alice, {{"toUsername", "@bob"}, {"body", "  hi bob  "}});
  ASSERT_EQ(first.status, 200) << first.raw;
  auto hi = first.body["message"];
  EXPECT_EQ(hi["body"], "hi bob");
  EXPECT_TRUE(hi["mine"]);
  auto conversationId = hi["conversationId"].get<std::string>();

  // Before bob opens anything, he sees one unread message and the plain preview. Alice's own
  // preview starts with "You: ".
  EXPECT_EQ(bob->get("/api/messages/unread").body["count"], 1);
  auto listed = conversationWith(*bob, "alice");
  ASSERT_FALSE(listed.is_null());
  EXPECT_EQ(listed["unreadCount"], 1);
  EXPECT_EQ(listed["lastMessagePreview"], "hi bob");
  EXPECT_EQ(listed["isGroup"], false);
  EXPECT_EQ(conversationWith(*alice, "bob")["lastMessagePreview"], "You: hi bob");

  // Alice opening the thread does not mark her own message read. Bob opening it zeroes his unread
  // count and puts a readAt string on the message for alice.
  EXPECT_TRUE(alice->get("/api/conversations/" + conversationId).body["messages"][0]["readAt"].is_null());
  auto thread = bob->get("/api/conversations/" + conversationId).body["messages"];
  ASSERT_EQ(thread.size(), 1u);
  EXPECT_FALSE(thread[0]["mine"]);
  EXPECT_EQ(thread[0]["senderUsername"], "alice");
  EXPECT_EQ(bob->get("/api/messages/unread").body["count"], 0);
  EXPECT_TRUE(alice->get("/api/conversations/" + conversationId).body["messages"][0]["readAt"].is_string());

  // A second message to the same person stays in the same conversation; replies quote.
  auto reply = send(*bob, {{"toUsername", "alice"}, {"body", "hey"}, {"replyToId", hi["id"]}});
  ASSERT_EQ(reply.status, 200) << reply.raw;
  EXPECT_EQ(reply.body["message"]["conversationId"], conversationId);
  EXPECT_EQ(reply.body["message"]["replyToMessage"]["snippet"], "hi bob");

  std::string id = "/api/messages/" + hi["id"].get<std::string>();
  // Only the author can edit. An edit sets editedAt, and a body of only spaces is 400.
  auto edited = alice->patch(id, {{"body", "hi bob!"}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.body["conversationId"], conversationId);
  EXPECT_TRUE(edited.body["message"]["editedAt"].is_string());
  EXPECT_EQ(bob->patch(id, {{"body", "mine now"}}).status, 403);
  EXPECT_EQ(alice->patch(id, {{"body", "   "}}).status, 400);

  // Reactions are grouped by emoji, with a count and whether the caller is among those who
  // reacted, so the same list reads mine true for bob and false for alice.
  auto reacted = bob->post(id + "/react", {{"emoji", "❤️"}});
  ASSERT_EQ(reacted.status, 200) << reacted.raw;
  EXPECT_EQ(reacted.body["conversationId"], conversationId);
  auto mineOf = [&](const Api& api) { return api.get("/api/conversations/" + conversationId).body["messages"][0]["reactions"]; };
  EXPECT_EQ(mineOf(*bob), (nlohmann::json{{{"emoji", "❤️"}, {"count", 1}, {"mine", true}}}));
  EXPECT_EQ(mineOf(*alice)[0]["mine"], false);
  // Reacting with the same emoji again removes it, leaving an empty list.
  bob->post(id + "/react", {{"emoji", "❤️"}});  // the same emoji again takes it back
  EXPECT_TRUE(mineOf(*bob).empty());

  // Either participant can pin the message; DELETE on the same path unpins it.
  EXPECT_EQ(bob->post(id + "/pin").body["conversationId"], conversationId);
  EXPECT_TRUE(alice->get("/api/conversations/" + conversationId).body["messages"][0]["pinned"]);
  EXPECT_EQ(bob->del(id + "/pin").status, 200);

  // Only the author can delete. The message stays as a placeholder with deleted true and a null
  // body, and reacting to it is 400.
  EXPECT_EQ(bob->del(id).status, 403);
  auto removed = alice->del(id);
  EXPECT_EQ(removed.body["conversationId"], conversationId);
  auto placeholder = bob->get("/api/conversations/" + conversationId).body["messages"][0];
  EXPECT_TRUE(placeholder["deleted"]);
  EXPECT_TRUE(placeholder["body"].is_null());
  EXPECT_EQ(bob->post(id + "/react", {{"emoji", "🔥"}}).status, 400);

  // Outsiders see nothing of it.
  EXPECT_EQ(carol->get("/api/conversations/" + conversationId).status, 404);
  // A member outside the conversation gets 404, not 403, for its messages.
  EXPECT_EQ(carol->patch("/api/messages/" + reply.body["message"]["id"].get<std::string>(), {{"body", "x"}}).status, 404);
  EXPECT_EQ(carol->post("/api/messages/" + reply.body["message"]["id"].get<std::string>() + "/pin").status, 404);
}

TEST_F(MessagesTest, AllowMessagesFromIsEnforced) {
  // The cases show that "shared" lets a message through only after a share. Under "none" a share
  // does not help, but the recipient having written first does.
  struct Case {
    const char* setting;
    bool shareFirst;   // the sender shared a track with the recipient beforehand
    bool wroteFirst;   // the recipient wrote to the sender beforehand
    int status;
  } cases[] = {
      {"anyone", false, false, 200}, {"none", false, false, 403},  {"shared", false, false, 403},
      {"shared", true, false, 200},  {"none", true, false, 403},   {"none", false, true, 200},
  };
  int n = 0;
  for (const auto& c : cases) {
    // n gives each case a fresh sender and recipient, so shares and messages from earlier cases
    // cannot carry over.
    auto sender = server->member("snd" + std::to_string(n));
    auto recipientName = "rcp" + std::to_string(n++);
    auto recipient = server->member(recipientName);
    ASSERT_EQ(recipient.patch("/api/me", {{"settings", {{"allowMessagesFrom", c.setting}}}}).status, 200);
    auto senderName = sender.get("/api/me").body["user"]["username"].get<std::string>();
    if (c.shareFirst)
      sender.post("/api/shares", {{"targetType", "track"}, {"targetId", uploadTrackId(sender, "gift")},
                                  {"toUsername", recipientName}});
    if (c.wroteFirst) {
      ASSERT_EQ(send(recipient, {{"toUsername", senderName}, {"body", "write me"}}).status, 200);
    }
    auto r = send(sender, {{"toUsername", recipientName}, {"body", "hello"}});
    EXPECT_EQ(r.status, c.status) << c.setting << " share=" << c.shareFirst << " wrote=" << c.wroteFirst << " " << r.raw;
    // A refusal must name the recipient in its error and must also stop a group that would include
    // them.
    if (c.status == 403) {
      EXPECT_NE(r.body["error"].get<std::string>().find("@" + recipientName), std::string::npos);
      // Groups can't pull them in either.
      EXPECT_EQ(sender.post("/api/conversations", {{"name", "g"}, {"usernames", {recipientName}}}).status, 403);
    }
  }
}

TEST_F(MessagesTest, AttachmentsExpireAndForwardLinksLockToTheFirstListener) {
  auto song = uploadTrackId(*alice, "Window");
  auto keep = uploadTrackId(*alice, "Keeper");
  auto vaelo = alice->post("/api/vaelos", {{"name", "Pack"}, {"trackIds", {keep}}}).body["vaelo"]["id"];
  // An expiry already in the past is refused with 400.
  EXPECT_EQ(send(*alice, {{"toUsername", "bob"}, {"songs", {{{"trackId", song}, {"accessExpiresAt", isoIn(-60)}}}}}).status, 400);
  // The message carries two songs, a vaelo, a text file and a PNG. The test reads them back by
  // position 0 to 4, in that order.
  auto sent = send(*alice,
                   {{"toUsername", "bob"},
                    {"songs", {{{"trackId", song}, {"accessExpiresAt", isoIn(3)}, {"allowReshare", false}},
                               {{"trackId", keep}, {"accessExpiresAt", nullptr}, {"allowReshare", true}}}},
                    {"vaelos", {{{"vaeloId", vaelo}}}}},
                   {{"file", "liner notes", "notes.txt", "text/plain"}, {"file", tinyPng(), "cover.png", "image/png"}});
  ASSERT_EQ(sent.status, 200) << sent.raw;
  auto conversationId = sent.body["message"]["conversationId"].get<std::string>();
  auto attachments = bob->get("/api/conversations/" + conversationId).body["messages"].back()["attachments"];
  ASSERT_EQ(attachments.size(), 5u);
  auto windowed = attachments[0], open = attachments[1], pack = attachments[2], notes = attachments[3], cover = attachments[4];
  EXPECT_EQ(windowed["kind"], "song");
  EXPECT_FALSE(windowed["expired"]);
  EXPECT_TRUE(windowed["audioUrl"].is_string());
  EXPECT_EQ(windowed["track"]["title"], "Window");
  EXPECT_EQ(windowed["allowReshare"], false);
  EXPECT_EQ(pack["vaelo"]["trackCount"], 1);
  ASSERT_TRUE(pack["vaelo"]["slug"].is_string());
  EXPECT_EQ(notes["kind"], "file");
  EXPECT_EQ(notes["filename"], "notes.txt");
  EXPECT_EQ(cover["kind"], "image");
  auto fileUrl = notes["fileUrl"].get<std::string>();
  // The absolute fileUrl is cut to its "/api/" path and fetched without a key; it must return
  // exactly the uploaded text.
  EXPECT_EQ(Visitor(server->port()).get(fileUrl.substr(fileUrl.find("/api/"))).raw, "liner notes");

  // A locked forward link admits its first listener only.
  auto link = bob->post("/api/messages/attachments/" + windowed["id"].get<std::string>() + "/forward");
  ASSERT_EQ(link.status, 200) << link.raw;
  EXPECT_TRUE(link.body["link"]["locked"]);
  auto url = link.body["link"]["url"].get<std::string>();
  Visitor firstListener(server->port()), secondListener(server->port());
  EXPECT_EQ(firstListener.get(url).status, 200);
  EXPECT_EQ(secondListener.get(url).status, 403);
  EXPECT_EQ(firstListener.get(url).status, 200);
  // Forwarding the other song, sent with resharing allowed and no window, gives an unlocked link
  // that any visitor can open more than once.
  auto free = bob->post("/api/messages/attachments/" + open["id"].get<std::string>() + "/forward").body["link"];
  EXPECT_FALSE(free["locked"]);
  EXPECT_EQ(Visitor(server->port()).get(free["url"]).status, 200);
  EXPECT_EQ(Visitor(server->port()).get(free["url"]).status, 200);

  // Saving: the song and the vaelo; not for outsiders.
  EXPECT_EQ(carol->post("/api/messages/attachments/" + open["id"].get<std::string>() + "/save").status, 404);
  EXPECT_EQ(carol->post("/api/share/" + pack["vaelo"]["slug"].get<std::string>() + "/save-vaelo").status, 404);
  auto savedSong = bob->post("/api/messages/attachments/" + open["id"].get<std::string>() + "/save");
  ASSERT_EQ(savedSong.status, 200) << savedSong.raw;
  EXPECT_EQ(savedSong.body["track"]["title"], "Keeper");
  EXPECT_EQ(alice->post("/api/messages/attachments/" + open["id"].get<std::string>() + "/save").status, 400);
  EXPECT_EQ(bob->post("/api/share/" + pack["vaelo"]["slug"].get<std::string>() + "/save-vaelo").status, 200);

  // Waits 3.2 s, past the 3-second window set at 606. After that the song reports expired with no
  // audioUrl, saving it is 410, and its forward link answers 410 even to the first listener.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  auto later = bob->get("/api/conversations/" + conversationId).body["messages"].back()["attachments"][0];
  EXPECT_TRUE(later["expired"]);
  EXPECT_FALSE(later.contains("audioUrl"));
  EXPECT_EQ(bob->post("/api/messages/attachments/" + windowed["id"].get<std::string>() + "/save").status, 410);
  EXPECT_EQ(firstListener.get(url).status, 410);
}

TEST_F(MessagesTest, GroupsRenameLeaveAndRejoin) {
  // The creator may list herself and may write names with @. Bob sees only the two others as
  // members.
  auto made = alice->post("/api/conversations", {{"name", "Crew"}, {"usernames", {"bob", "@carol", "alice"}}});
  ASSERT_EQ(made.status, 200) << made.raw;
  auto id = made.body["id"].get<std::string>();
  auto findGroup = [&](const Api& api) {
    auto list = api.get("/api/conversations").body["conversations"];
    for (const auto& c : list)
      if (c["id"] == id) return c;
    return nlohmann::json();
  };
  auto group = findGroup(*bob);
  ASSERT_FALSE(group.is_null());  // listed before its first message
  EXPECT_TRUE(group["isGroup"]);
  EXPECT_EQ(group["members"].size(), 2u);  // the others: alice and carol

  // In a group the preview starts with the sender's name, and the other members count the message
  // as unread.
  ASSERT_EQ(send(*bob, {{"conversationId", id}, {"body", "yo"}}).status, 200);
  EXPECT_EQ(findGroup(*alice)["unreadCount"], 1);
  EXPECT_EQ(findGroup(*alice)["lastMessagePreview"], "bob: yo");
  // A rename is trimmed. A nickname on a group and a blank name are both 400.
  EXPECT_EQ(bob->patch("/api/conversations/" + id, {{"name", "  Crew 2 "}}).status, 200);
  EXPECT_EQ(findGroup(*carol)["name"], "Crew 2");
  EXPECT_EQ(bob->patch("/api/conversations/" + id, {{"nickname", "x"}}).status, 400);
  EXPECT_EQ(bob->patch("/api/conversations/" + id, {{"name", " "}}).status, 400);

  // Leaving removes the group from carol's list, makes it 404 for her and blocks her messages.
  // Alice then sees one other member.
  EXPECT_EQ(carol->patch("/api/conversations/" + id, {{"leave", true}}).status, 200);
  EXPECT_TRUE(findGroup(*carol).is_null());
  EXPECT_EQ(carol->get("/api/conversations/" + id).status, 404);
  EXPECT_EQ(send(*carol, {{"conversationId", id}, {"body", "back?"}}).status, 404);
  EXPECT_EQ(findGroup(*alice)["members"].size(), 1u);
  // Being added back lists the group again with unread 0, even though bob's message came before
  // the rejoin.
  EXPECT_EQ(alice->patch("/api/conversations/" + id, {{"addUsernames", {"carol"}}}).status, 200);
  EXPECT_FALSE(findGroup(*carol).is_null());
  EXPECT_EQ(findGroup(*carol)["unreadCount"], 0);  // rejoining starts read

  // A nickname on a direct conversation is the member's own name for the other person.
  ASSERT_EQ(send(*carol, {{"toUsername", "alice"}, {"body", "hi"}}).status, 200);
  auto direct = conversationWith(*carol, "alice")["id"].get<std::string>();
  EXPECT_EQ(carol->patch("/api/conversations/" + direct, {{"nickname", "Ali"}}).status, 200);
  EXPECT_EQ(conversationWith(*carol, "alice")["otherName"], "Ali");
  EXPECT_EQ(conversationWith(*alice, "carol")["otherName"], "carol");
  EXPECT_EQ(carol->patch("/api/conversations/" + direct, {{"nickname", nullptr}}).status, 200);
  EXPECT_EQ(conversationWith(*carol, "alice")["otherName"], "alice");
  EXPECT_EQ(carol->patch("/api/conversations/" + direct, {{"leave", true}}).status, 400);
}

TEST_F(MessagesTest, BadInputsAreRefused) {
  // One track per member, so that attaching bob's track from alice can be shown to fail with 404.
  auto others = uploadTrackId(*bob, "Bob only");
  auto mine = uploadTrackId(*alice, "Alice only");
  // In order, the cases are: no recipient, no content, a blank body, an unknown user, oneself,
  // someone else's track, an expiry that cannot be parsed, an unknown conversation, a reply id
  // from elsewhere, and a username that is not a string.
  struct Case {
    nlohmann::json fields;
    int status;
  } cases[] = {
      {{{"body", "nobody"}}, 400},
      {{{"toUsername", "bob"}}, 400},
      {{{"toUsername", "bob"}, {"body", "   "}}, 400},
      {{{"toUsername", "ghost_user"}, {"body", "boo"}}, 404},
      {{{"toUsername", "alice"}, {"body", "me"}}, 400},
      {{{"toUsername", "bob"}, {"songs", {{{"trackId", others}}}}}, 404},
      {{{"toUsername", "bob"}, {"songs", {{{"trackId", mine}, {"accessExpiresAt", "tomorrow"}}}}}, 400},
      {{{"conversationId", "cnv_unknown"}, {"body", "x"}}, 404},
      {{{"toUsername", "bob"}, {"body", "x"}, {"replyToId", "msg_elsewhere"}}, 400},
      {{{"toUsername", 7}, {"body", "x"}}, 400},
  };
  // Every refusal must also carry an error string in a JSON object.
  for (const auto& c : cases) {
    auto r = send(*alice, c.fields);
    EXPECT_EQ(r.status, c.status) << c.fields.dump() << " → " << r.raw;
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << r.raw;
  }
  // A payload field that is not JSON is 400, while a plain JSON post to the same route is
  // accepted, so the route takes either form.
  EXPECT_EQ(alice->multipart("/api/messages", {{"payload", "{not json", "", ""}}).status, 400);
  EXPECT_EQ(alice->post("/api/messages", {{"toUsername", "bob"}, {"body", "as JSON"}}).status, 200);
  auto id = send(*alice, {{"toUsername", "bob"}, {"body", "react to me"}}).body["message"]["id"].get<std::string>();
  // An empty string, two plain letters, and an emoji with a leading space are all refused as
  // reactions.
  for (const char* emoji : {"", "ab", " 🔥"})
    EXPECT_EQ(bob->post("/api/messages/" + id + "/react", {{"emoji", emoji}}).status, 400) << emoji;
  EXPECT_EQ(bob->post("/api/messages/msg_missing/react", {{"emoji", "🔥"}}).status, 404);
  // A group with no usernames is 400, and the unread count needs a member key.
  EXPECT_EQ(alice->post("/api/conversations", {{"usernames", nlohmann::json::array()}}).status, 400);
  EXPECT_EQ(server->anonymous().get("/api/messages/unread").status, 401);
}
