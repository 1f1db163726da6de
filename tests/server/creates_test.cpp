// Create and registration bodies: repeats with an Idempotency-Key create once, optional
// members given as null count as absent, and what registrations carry (peaks, labels, names).
#include "social_fixture.hpp"

using namespace vaelo::test;

// Fixture with three members (alice and bob are used here); its static helpers send keyed POSTs
// and store generated audio so tests can register it by key.
class CreatesTest : public ThreeMemberSuite<CreatesTest> {
 protected:
  // POSTs an already built JSON body with the Idempotency-Key header added to the bearer key that
  // Api::send supplies.
  static Reply keyed(const Api& api, const std::string& path, const nlohmann::json& body, const std::string& key) {
    return api.send("POST", path, body.dump(), "application/json", {{"Idempotency-Key", key}});
  }
  // Presigns "audio/<name>.wav", PUTs a generated WAV there and returns the key for finalize or
  // version bodies. It uses EXPECT rather than ASSERT, so a failed upload is recorded but the
  // caller still gets the key.
  static std::string storedKey(const Api& api, const std::string& name, double seconds = 0.5) {
    auto key = "audio/" + name + ".wav";
    auto presign = api.post("/api/tracks/r2-presign", {{"key", key}});
    EXPECT_EQ(presign.status, 200) << presign.raw;
    EXPECT_EQ(putTo(presign.body["url"], makeWav(seconds)).status, 200);
    return key;
  }
};

// Covers each JSON create endpoint, then multipart messages, then how keys are scoped to a member
// and to a request body, and finally the CORS preflight.
TEST_F(CreatesTest, ARepeatWithTheSameKeyAnswersTheFirstResult) {
  auto track = uploadTrackId(*alice, "Idem");
  auto blob = storedKey(*alice, "idem-finalize");
  // path is where the create is sent, list is the GET whose array must grow by one, and field is
  // the reply member holding the created object.
  struct Case {
    std::string path, list, field;
    nlohmann::json body;
  } cases[] = {
      {"/api/tracks/finalize", "/api/tracks", "track", {{"blobUrl", blob}, {"filename", "Once.wav"}}},
      {"/api/vaelos", "/api/vaelos", "vaelo", {{"name", "Once"}}},
      {"/api/tags", "/api/tags", "tag", {{"name", "Once"}, {"category", "mood"}}},
      {"/api/shares", "/api/shares?box=sent", "share", {{"targetType", "track"}, {"targetId", track}}},
      {"/api/calendar", "/api/calendar", "event", {{"title", "Once"}, {"startDate", "2030-01-02"}}},
      {"/api/tracks/" + track + "/comments", "/api/tracks/" + track + "/comments", "comment", {{"body", "Once"}}},
  };
  // Each case uses its own key ("key-track", "key-vaelo", …), so alice's keys never collide
  // between cases.
  for (const auto& c : cases) {
    // Counts the first array-valued member of the list reply; nlohmann::json objects iterate in
    // key order. A reply with no array counts as 0.
    auto listed = [&] {
      auto body = alice->get(c.list).body;
      for (const auto& [name, value] : body.items())
        if (value.is_array()) return value.size();
      return size_t{0};
    };
    auto before = listed();
    auto key = "key-" + c.field;
    // The first send must succeed; otherwise the replay checks below would compare against
    // nothing.
    auto first = keyed(*alice, c.path, c.body, key);
    ASSERT_EQ(first.status, 200) << c.path << ": " << first.raw;
    auto again = keyed(*alice, c.path, c.body, key);
    EXPECT_EQ(again.status, 200) << c.path;
    // A replay returns the object that was already created, not a new one with another id.
    EXPECT_EQ(again.body[c.field]["id"], first.body[c.field]["id"]) << c.path;
    EXPECT_EQ(again.header("Idempotent-Replayed"), "true") << c.path;
    // Two sends with one key add exactly one row, e.g. 3 before gives 4 after.
    EXPECT_EQ(listed(), before + 1) << c.path;
  }

  // A message (multipart) the same way.
  auto sendOnce = [&](const std::string& key) {
    // Built by hand because Api::multipart cannot add the Idempotency-Key header.
    httplib::Client cli("127.0.0.1", server->port());
    auto res = cli.Post("/api/messages", {{"Authorization", "Bearer " + alice->key()}, {"Idempotency-Key", key}},
                        httplib::MultipartFormDataItems{
                            {"payload", nlohmann::json{{"toUsername", "bob"}, {"body", "hello once"}}.dump(), "", ""}});
    return nlohmann::json::parse(res->body)["message"]["id"];
  };
  // The first call creates the message and the second replays it, so both ids are equal.
  EXPECT_EQ(sendOnce("message-key"), sendOnce("message-key"));
  // A third "message-key" send still replays, while a new key creates a second message with
  // another id.
  EXPECT_NE(sendOnce("message-key"), sendOnce("other-message-key"));

  // Keys belong to one member and one request; a failed first try leaves the key free.
  auto bobs = keyed(*bob, "/api/vaelos", {{"name", "Bob's"}}, "key-vaelo");
  // bob reusing alice's "key-vaelo" creates his own vaelo rather than replaying hers.
  ASSERT_EQ(bobs.status, 200);
  EXPECT_EQ(bobs.body["vaelo"]["name"], "Bob's");
  // Reusing a key for a different path and body is refused with 422 instead of replaying.
  EXPECT_EQ(keyed(*alice, "/api/tags", {{"name", "Elsewhere"}}, "key-vaelo").status, 422);
  // The blank name fails with 400, and that failure does not claim "retry-key".
  EXPECT_EQ(keyed(*alice, "/api/vaelos", {{"name", " "}}, "retry-key").status, 400);
  auto retried = keyed(*alice, "/api/vaelos", {{"name", "Second try"}}, "retry-key");
  EXPECT_EQ(retried.status, 200);
  EXPECT_EQ(retried.body["vaelo"]["name"], "Second try");
  // A 300-character key is refused outright.
  EXPECT_EQ(keyed(*alice, "/api/vaelos", {{"name", "x"}}, std::string(300, 'k')).status, 400);

  // The program's page may send the header across origins.
  httplib::Client cli("127.0.0.1", server->port());
  // The preflight names the header in lower case; the check below looks for the canonical spelling
  // in the allowed list.
  auto preflight = cli.Options("/api/vaelos", {{"Origin", "http://localhost:1430"},
                                              {"Access-Control-Request-Headers", "idempotency-key"}});
  ASSERT_TRUE(preflight);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Idempotency-Key"), std::string::npos);
}

// Sends null for every optional member of several creates and expects each create to succeed as if
// the members were absent; PATCH then shows that null erases a value.
TEST_F(CreatesTest, NullMeansAbsentInCreatesButStillClearsInEdits) {
  auto smart = alice->post("/api/vaelos", {{"name", "Everything"}, {"isSmart", true}, {"artist", nullptr},
                                           {"folder", nullptr}, {"kind", nullptr}, {"tagIds", nullptr},
                                           {"trackIds", nullptr},
                                           {"smartRules", {{"query", nullptr}, {"tagIds", nullptr}, {"tagMode", nullptr},
                                                           {"statuses", nullptr}, {"explicit", nullptr},
                                                           {"bpmMin", nullptr}, {"bpmMax", nullptr},
                                                           {"camelot", nullptr}, {"clearances", nullptr}}}});
  ASSERT_EQ(smart.status, 200) << smart.raw;
  // With kind sent as null, the vaelo still gets the default kind "vaelo".
  EXPECT_EQ(smart.body["vaelo"]["kind"], "vaelo");

  // storedKey's default length is 0.5 s, which is why durationSeconds must exceed 0.4 below.
  auto blob = storedKey(*alice, "nulls");
  auto track = alice->post("/api/tracks/finalize", {{"blobUrl", blob}, {"filename", nullptr},
                                                    {"fileSizeBytes", nullptr}, {"durationSeconds", nullptr},
                                                    {"peaks", nullptr}});
  ASSERT_EQ(track.status, 200) << track.raw;
  auto id = track.body["track"]["id"].get<std::string>();
  EXPECT_GT(track.body["track"]["durationSeconds"].get<double>(), 0.4);  // read from the file instead

  // Version and alternate registrations take the same nulls for their descriptive members.
  auto version = alice->post("/api/tracks/" + id + "/versions",
                             {{"blobUrl", storedKey(*alice, "nulls-v2")}, {"filename", nullptr}, {"label", nullptr},
                              {"fileSizeBytes", nullptr}, {"durationSeconds", nullptr}, {"peaks", nullptr}});
  EXPECT_EQ(version.status, 200) << version.raw;
  auto alternate = alice->post("/api/tracks/" + id + "/alternates",
                               {{"blobUrl", storedKey(*alice, "nulls-alt")}, {"kind", nullptr}, {"label", nullptr},
                                {"fileFormat", nullptr}, {"fileSizeBytes", nullptr}, {"durationSeconds", nullptr}});
  EXPECT_EQ(alternate.status, 200) << alternate.raw;
  EXPECT_EQ(alice->post("/api/tags", {{"name", "Nullish"}, {"category", nullptr}, {"color", nullptr}}).status, 200);
  EXPECT_EQ(alice->post("/api/calendar", {{"title", "Gig"}, {"startDate", "2030-05-06"}, {"type", nullptr},
                                          {"client", nullptr}, {"notes", nullptr}, {"color", nullptr},
                                          {"remindDaysBefore", nullptr}})
                .status,
            200);

  // In an edit, null clears.
  auto vaelo = alice->post("/api/vaelos", {{"name", "Named"}, {"artist", "Someone"}}).body["vaelo"];
  // Unlike a create, a null in PATCH sets the stored artist back to null.
  auto cleared = alice->patch("/api/vaelos/" + vaelo["id"].get<std::string>(), {{"artist", nullptr}});
  EXPECT_TRUE(cleared.body["vaelo"]["artist"].is_null());
  // A required member stays required.
  EXPECT_EQ(alice->post("/api/vaelos", {{"name", nullptr}}).status, 400);
}

// A version keeps the peaks array as sent and trims the label. Without peaks the track has no
// peaks member, and a non-array value is rejected.
TEST_F(CreatesTest, VersionRegistrationKeepsItsPeaksAndLabel) {
  auto id = uploadTrackId(*alice, "Waveform");
  nlohmann::json peaks = {0.1, 0.5, 0.9, 0.4};
  auto version = alice->post("/api/tracks/" + id + "/versions",
                             {{"blobUrl", storedKey(*alice, "peaks-v2")}, {"filename", "Waveform v2.wav"},
                              {"label", " v2 "}, {"peaks", peaks}});
  ASSERT_EQ(version.status, 200) << version.raw;
  EXPECT_EQ(version.body["track"]["peaks"], peaks);
  // The label " v2 " is stored trimmed as "v2".
  EXPECT_EQ(version.body["track"]["versionLabel"], "v2");
  // No peaks in the body means the track reply has no "peaks" key at all, not a null one.
  auto bare = alice->post("/api/tracks/" + id + "/versions", {{"blobUrl", storedKey(*alice, "peaks-v3")}});
  EXPECT_FALSE(bare.body["track"].contains("peaks"));
  // A string where an array of numbers is expected is a 400.
  EXPECT_EQ(alice->post("/api/tracks/" + id + "/versions",
                        {{"blobUrl", storedKey(*alice, "peaks-v4")}, {"peaks", "loud"}})
                .status,
            400);
}

// Renames one track several times and checks the filename quoted in its download's
// Content-Disposition.
TEST_F(CreatesTest, DownloadNamesFollowTheSavedAssetRule) {
  auto id = uploadTrackId(*alice, "Named");
  // The cases show the rule. "Mix #2 (final)!" keeps letters, digits and spaces but drops
  // punctuation. "***" leaves nothing and falls back to "track". Non-ASCII letters and the dash
  // are dropped and outer spaces trimmed.
  struct Case {
    const char* title;
    const char* file;
  } cases[] = {{"Mix #2 (final)!", "Mix 2 final.wav"}, {"***", "track.wav"}, {" Ünïcode—name ", "ncodename.wav"}};
  for (const auto& c : cases) {
    // downloadUrl is read from the PATCH reply, so each case fetches the name for the title just
    // set.
    auto track = alice->patch("/api/tracks/" + id, {{"title", c.title}}).body["track"];
    auto download = fetch(track["downloadUrl"]);
    EXPECT_EQ(download.status, 200) << c.title;
    EXPECT_NE(download.header("Content-Disposition").find(std::string("filename=\"") + c.file + "\""),
              std::string::npos)
        << c.title << " → " << download.header("Content-Disposition");
  }
}
