// Tracks, uploads, media, versions, alternates, lyrics, plays, comments and tags: the service's
// own rules and what it refuses.
#include "harness.hpp"

#include <gtest/gtest.h>

using vaelo::test::Api;
using vaelo::test::Reply;
using vaelo::test::ServerProcess;
using vaelo::test::fetch;
using vaelo::test::putTo;
using vaelo::test::uploadTrack;

// Each test gets its own ServerProcess because gtest builds a new fixture for every test, so
// uploads and members never carry over between tests. alice and bob are built in SetUp, after
// server has been constructed.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alice = std::make_unique<Api>(server.member("alice"));
    bob = std::make_unique<Api>(server.member("bob"));
  }
  // Reads a track's id as a string; throws if the reply held no track.
  std::string id(const nlohmann::json& track) { return track["id"].get<std::string>(); }
  ServerProcess server;
  std::unique_ptr<Api> alice, bob;
};

// Exercises the direct upload path: ask for a presigned PUT address, put the bytes there, finalize
// the object into a track, then stream it back.
TEST_F(CatalogueTest, PresignPutFinalizeThenMediaStreamsWithRangesAndStableAddress) {
  auto wav = vaelo::test::makeWav(2.0);
  auto presign = alice->post("/api/tracks/r2-presign", {{"key", "audio/0b0e-song.wav"}});
  ASSERT_EQ(presign.status, 200) << presign.raw;
  std::string url = presign.body["url"];
  ASSERT_EQ(url.rfind("http://", 0), 0u);
  ASSERT_EQ(putTo(url, wav).status, 200);

  // The title is the filename without its extension. Peaks are rounded to four decimals and
  // clamped to 0..1: 0.123456 becomes 0.1235, 2 becomes 1 and -1 becomes 0.
  auto done = alice->post("/api/tracks/finalize", {{"blobUrl", "audio/0b0e-song.wav"},
                                                   {"filename", "Late Night.wav"},
                                                   {"fileSizeBytes", 1},
                                                   {"peaks", {0.123456, 2, -1, 0.5}}});
  ASSERT_EQ(done.status, 200) << done.raw;
  const auto& track = done.body["track"];
  EXPECT_EQ(track["title"], "Late Night");
  EXPECT_EQ(track["fileFormat"], "WAV");
  EXPECT_EQ(track["fileSizeBytes"], wav.size());             // measured, not as claimed
  EXPECT_NEAR(track["durationSeconds"].get<double>(), 2.0, 0.01);  // read from the header
  EXPECT_EQ(track["peaks"], (nlohmann::json{0.1235, 1, 0, 0.5}));
  EXPECT_EQ(track["analysis"]["status"], "pending");
  EXPECT_EQ(track["status"], "demo");
  ASSERT_TRUE(track["audioUrl"].is_string());

  // The address survives reloads, so caches keyed by it stay warm.
  std::string audio = track["audioUrl"];
  // Both the single-track and list routes must return the same audio address as finalize did.
  EXPECT_EQ(alice->get("/api/tracks/" + id(track)).body["track"]["audioUrl"], audio);
  EXPECT_EQ(alice->get("/api/tracks").body["tracks"][0]["audioUrl"], audio);

  auto whole = fetch(audio);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.raw, wav);
  EXPECT_EQ(whole.header("Content-Type"), "audio/wav");
  EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");

  struct RangeCase {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  } ranges[] = {
      {"bytes=10-19", 206, wav.substr(10, 10), "bytes 10-19/" + std::to_string(wav.size())},
      {"bytes=-5", 206, wav.substr(wav.size() - 5), ""},
      {"bytes=40-", 206, wav.substr(40), ""},
      {"bytes=" + std::to_string(wav.size() - 2) + "-99999999", 206, wav.substr(wav.size() - 2), ""},
      {"bytes=" + std::to_string(wav.size()) + "-", 416, "", "bytes */" + std::to_string(wav.size())},
      {"bytes=0-1,5-6", 200, wav, ""},  // several ranges: the whole file
  };
  for (const auto& c : ranges) {
    auto r = fetch(audio, {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status) << c.range;
    // A 416 has no body to compare.
    if (c.status != 416) {
      EXPECT_EQ(r.raw, c.body) << c.range;
    }
    if (!c.contentRange.empty()) {
      EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
    }
  }
  // The audio address already has a query string, so the download flag is appended with '&'. The
  // attachment filename is the original upload name.
  auto download = fetch(audio + "&download=1");
  EXPECT_EQ(download.status, 200);
  EXPECT_NE(download.header("Content-Disposition").find("attachment"), std::string::npos);
  EXPECT_NE(download.header("Content-Disposition").find("Late Night.wav"), std::string::npos);

  // Forged and expired addresses are refused.
  auto sig = audio.find("sig=");
  // Overwrites the four characters after "sig=" and keeps the rest of the address intact.
  std::string forged = audio.substr(0, sig + 4) + "AAAA" + audio.substr(sig + 8);
  std::string otherObject = audio;
  // Points the same signature at a different object path.
  otherObject.replace(otherObject.find("/audio/"), 7, "/audiX/");
  auto expired = audio;
  auto exp = expired.find("exp=") + 4;
  // Replaces the exp value with 1000, which the server must treat as past expiry.
  expired.replace(exp, expired.find('&', exp) - exp, "1000");
  // The last case drops the query string entirely, leaving no signature at all.
  for (const auto& bad : {forged, otherObject, expired, audio.substr(0, audio.find('?'))})
    EXPECT_EQ(fetch(bad).status, 403) << bad;
  // A presigned PUT address is not a read address, and vice versa.
  EXPECT_EQ(fetch(url).status, 405);
  EXPECT_EQ(putTo(audio, "x").status, 405);
}

// Presign keys are refused when they climb out with "..", are absolute, hold an embedded NUL (the
// length-13 constructor keeps it), contain an empty segment, are not strings, or are missing.
TEST_F(CatalogueTest, UploadRefusals) {
  struct Case {
    nlohmann::json body;
    int status;
  } presigns[] = {
      {{{"key", "../../etc/passwd"}}, 400}, {{{"key", "/abs/path.wav"}}, 400},
      {{{"key", std::string("audio/a\0b.wav", 13)}}, 400}, {{{"key", "audio//x.wav"}}, 400},
      {{{"key", 7}}, 400}, {nlohmann::json::object(), 400},
  };
  for (const auto& c : presigns) EXPECT_EQ(alice->post("/api/tracks/r2-presign", c.body).status, c.status) << c.body.dump();

  // Finalize refuses an object that was never put, and a key that climbs out of the member's
  // space.
  EXPECT_EQ(alice->post("/api/tracks/finalize", {{"blobUrl", "audio/never-uploaded.wav"}}).status, 400);
  EXPECT_EQ(alice->post("/api/tracks/finalize", {{"blobUrl", "../x.wav"}}).status, 400);
  // Another member's object is out of reach: keys are per member.
  auto presign = bob->post("/api/tracks/r2-presign", {{"key", "audio/bobs.wav"}});
  ASSERT_EQ(putTo(presign.body["url"], vaelo::test::makeWav(0.2)).status, 200);
  // Alice's key names the same path as Bob's object. It resolves within her own space, where
  // nothing was stored, hence 400 rather than 403.
  EXPECT_EQ(alice->post("/api/tracks/finalize", {{"blobUrl", "audio/bobs.wav"}}).status, 400);
  // Not audio.
  auto text = alice->post("/api/tracks/r2-presign", {{"key", "audio/notes.txt"}});
  putTo(text.body["url"], "hello");
  // The object was stored, but finalize refuses it with 415 because it is not audio.
  EXPECT_EQ(alice->post("/api/tracks/finalize", {{"blobUrl", "audio/notes.txt"}}).status, 415);
  // A declared body over 2 GiB is refused before it is read.
  auto big = alice->post("/api/tracks/r2-presign", {{"key", "audio/huge.wav"}});
  // Strips the origin from the presigned address so the raw client can send the request to the
  // loopback port.
  std::string path = big.body["url"].get<std::string>().substr(big.body["url"].get<std::string>().find("/api/"));
  httplib::Client cli("127.0.0.1", server.port());
  // Declares 3,000,000,000 bytes, which is above 2 GiB (2,147,483,648), while sending an empty
  // body. The 413 must therefore come from the header alone.
  auto r = cli.Put(path, {{"Content-Length", "3000000000"}}, "", "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // Broken multipart.
  auto broken = alice->send("POST", "/api/tracks/upload", "--b\r\nContent-Disposition: form-data; name=\"file\"",
                            "multipart/form-data; boundary=b");
  EXPECT_EQ(broken.status, 400) << broken.raw;
}

// Uploads in a single multipart request. Only the last extension is dropped from the title, and an
// uppercase .WAV is accepted. Unlike finalize, the duration comes from the client's field (1.25)
// rather than from the 1.5-second file.
TEST_F(CatalogueTest, MultipartUploadMakesATrack) {
  auto wav = vaelo::test::makeWav(1.5);
  auto r = alice->multipart("/api/tracks/upload", {{"file", wav, "take.final.WAV", "audio/wav"},
                                                   {"peaks", "[0.5, 0.25]", "", ""},
                                                   {"duration", "1.25", "", ""}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["track"]["title"], "take.final");
  EXPECT_EQ(r.body["track"]["durationSeconds"], 1.25);
  EXPECT_EQ(r.body["track"]["peaks"], (nlohmann::json{0.5, 0.25}));
  EXPECT_EQ(fetch(r.body["track"]["audioUrl"]).raw, wav);
  // A text part is refused with 415, and a request with no file part with 400.
  EXPECT_EQ(alice->multipart("/api/tracks/upload", {{"file", "abc", "notes.txt", "text/plain"}}).status, 415);
  EXPECT_EQ(alice->multipart("/api/tracks/upload", {{"peaks", "[1]", "", ""}}).status, 400);
}

TEST_F(CatalogueTest, EditsValidateAndCamelotFollowsKeyAndScale) {
  auto track = uploadTrack(*alice, "Edit me.wav");
  auto path = "/api/tracks/" + id(track);
  auto tag = alice->post("/api/tags", {{"name", "Lo-fi"}, {"category", "genre"}}).body["tag"];
  // One PATCH touches every kind of field. Strings are trimmed, the repeated tag id is stored
  // once, and unknown top-level fields are ignored rather than refused. Unknown keys inside
  // credits and releaseInfo are dropped. A whitespace-only masterControl is removed, while the
  // empty upc is kept.
  auto r = alice->patch(path, {{"title", " Robert'); DROP TABLE tracks;-- "},
                               {"artistName", "Nova"},
                               {"status", "mix"},
                               {"versionLabel", " 2.0 "},
                               {"isExplicit", true},
                               {"tagIds", {tag["id"], tag["id"]}},
                               {"key", "Gb"},
                               {"scale", "major"},
                               {"bpm", 124},
                               {"energy", 0.7},
                               {"analysisStatus", "done"},
                               {"credits", {{{"name", "Ann"}, {"role", "Producer"}, {"extra", 1}}}},
                               {"splits", {{{"side", "writer"}, {"name", "Ann"}, {"pct", 50}}}},
                               {"clearance", {{"status", "cleared"}, {"masterControl", "  "}}},
                               {"releaseInfo", {{"isrc", "US-XXX"}, {"upc", ""}, {"bogus", "x"}}},
                               {"unknownField", "ignored"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  const auto& t = r.body["track"];
  EXPECT_EQ(t["title"], "Robert'); DROP TABLE tracks;--");
  EXPECT_EQ(t["versionLabel"], "2.0");
  EXPECT_EQ(t["tagIds"], nlohmann::json::array({tag["id"]}));
  // camelot is derived from key and scale: Gb major gives 2B.
  EXPECT_EQ(t["analysis"], (nlohmann::json{{"bpm", 124}, {"key", "Gb"}, {"scale", "major"}, {"camelot", "2B"},
                                            {"energy", 0.7}, {"status", "done"}}));
  EXPECT_EQ(t["credits"], (nlohmann::json{{{"name", "Ann"}, {"role", "Producer"}}}));
  EXPECT_EQ(t["clearance"], (nlohmann::json{{"status", "cleared"}}));
  EXPECT_EQ(t["releaseInfo"], (nlohmann::json{{"isrc", "US-XXX"}, {"upc", ""}}));
  // Changing only the scale moves the code; clearing the key removes it.
  EXPECT_EQ(alice->patch(path, {{"scale", "minor"}}).body["track"]["analysis"]["camelot"], "11A");
  EXPECT_TRUE(alice->patch(path, {{"key", nullptr}}).body["track"]["analysis"]["camelot"].is_null());
  EXPECT_EQ(alice->get("/api/tracks").body["tracks"].size(), 1u);  // the title above was only a title

  // Each body breaks one rule: a blank or non-string title, an unknown status, a non-boolean flag,
  // unknown or non-array tag ids, a key or scale outside its set, a non-numeric bpm, an energy of
  // 3, an unknown analysis status, artwork as an array, a credit without a role, an unknown split
  // side, an unknown clearance status, and a non-string ISRC.
  nlohmann::json bad[] = {
      {{"title", "  "}}, {{"title", 5}}, {{"status", "finished"}}, {{"isExplicit", "yes"}}, {{"tagIds", {"tag_nope"}}},
      {{"tagIds", "a"}}, {{"key", "H"}}, {{"scale", "dorian"}}, {{"bpm", "fast"}}, {{"energy", 3}},
      {{"analysisStatus", "maybe"}}, {{"artwork", {"#fff"}}}, {{"credits", {{{"name", "A"}}}}},
      {{"splits", {{{"side", "label"}, {"name", "A"}, {"pct", 1}}}}}, {{"clearance", {{"status", "sure"}}}},
      {{"releaseInfo", {{"isrc", 1}}}},
  };
  for (const auto& b : bad) {
    auto res = alice->patch(path, b);
    EXPECT_EQ(res.status, 400) << b.dump();
    EXPECT_TRUE(res.body["error"].is_string()) << b.dump();
  }
}

// Bulk edits apply only to the caller's own tracks. Bob's id and the unknown id in the list are
// skipped without error, so count is 2.
TEST_F(CatalogueTest, BulkUpdateTouchesOnlyTheMembersTracks) {
  auto a1 = uploadTrack(*alice, "One.wav"), a2 = uploadTrack(*alice, "Two.wav");
  auto b1 = uploadTrack(*bob, "Bobs.wav");
  auto tag = alice->post("/api/tags", {{"name", "Keep"}}).body["tag"]["id"];
  auto r = alice->post("/api/tracks/bulk", {{"ids", {id(a1), id(a2), id(b1), "trk_missing"}},
                                            {"addTagIds", {tag}},
                                            {"status", "master"},
                                            {"artistName", "  The Band "},
                                            {"addCredits", {{{"name", "Ann"}, {"role", "Mixer"}}}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["count"], 2);
  const auto listed = alice->get("/api/tracks");  // the loop must not outlive the answer
  for (const auto& t : listed.body["tracks"]) {
    EXPECT_EQ(t["status"], "master");
    EXPECT_EQ(t["artistName"], "The Band");
    EXPECT_EQ(t["tagIds"], nlohmann::json::array({tag}));
    EXPECT_EQ(t["credits"].size(), 1u);
  }
  // Bob's track keeps its original status.
  EXPECT_EQ(bob->get("/api/tracks/" + id(b1)).body["track"]["status"], "demo");
  alice->post("/api/tracks/bulk", {{"ids", {id(a1)}}, {"removeTagIds", {tag}}});
  EXPECT_TRUE(alice->get("/api/tracks/" + id(a1)).body["track"]["tagIds"].empty());
  // A bulk request without ids is refused.
  EXPECT_EQ(alice->post("/api/tracks/bulk", {{"status", "mix"}}).status, 400);
}

// Uploading a new version archives the current file with its label and clears the track's label.
// Restoring swaps the archived file back in and archives the file it replaces.
TEST_F(CatalogueTest, NewVersionArchivesTheCurrentFileAndRestoreSwaps) {
  auto track = uploadTrack(*alice, "Song.wav", 1.0);
  auto path = "/api/tracks/" + id(track);
  alice->patch(path, {{"versionLabel", "1"}});
  std::string firstAudio = fetch(track["audioUrl"]).raw;

  auto presign = alice->post("/api/tracks/r2-presign", {{"key", "audio/v2.wav"}});
  auto v2 = vaelo::test::makeWav(3.0);
  putTo(presign.body["url"], v2);
  auto up = alice->post(path + "/versions", {{"blobUrl", "audio/v2.wav"}, {"filename", "Song v2.wav"}});
  ASSERT_EQ(up.status, 200) << up.raw;
  EXPECT_TRUE(up.body["track"]["versionLabel"].is_null());
  EXPECT_EQ(fetch(up.body["track"]["audioUrl"]).raw, v2);

  auto versions = alice->get(path + "/versions").body["versions"];
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["label"], "1");
  EXPECT_EQ(fetch(versions[0]["audioUrl"]).raw, firstAudio);

  // A POST to a version id restores that version.
  auto restored = alice->post(path + "/versions/" + versions[0]["id"].get<std::string>());
  ASSERT_EQ(restored.status, 200) << restored.raw;
  EXPECT_EQ(restored.body["track"]["versionLabel"], "1");
  EXPECT_EQ(fetch(restored.body["track"]["audioUrl"]).raw, firstAudio);
  versions = alice->get(path + "/versions").body["versions"];
  ASSERT_EQ(versions.size(), 1u);  // the second file is archived in its place
  EXPECT_EQ(fetch(versions[0]["audioUrl"]).raw, v2);

  // Bob sees 404 for another member's versions, just as for tracks.
  EXPECT_EQ(bob->get(path + "/versions").status, 404);
  EXPECT_EQ(bob->del(path + "/versions/" + versions[0]["id"].get<std::string>()).status, 404);
  EXPECT_EQ(alice->del(path + "/versions/" + versions[0]["id"].get<std::string>()).status, 200);
  EXPECT_TRUE(alice->get(path + "/versions").body["versions"].empty());
  // Deleting an unknown version id gets 404.
  EXPECT_EQ(alice->del(path + "/versions/ver_gone").status, 404);
}

TEST_F(CatalogueTest, AlternatesArtworkAndLyrics) {
  auto track = uploadTrack(*alice, "Deliver.wav");
  auto path = "/api/tracks/" + id(track);
  auto alt = alice->multipart(path + "/alternates",
                              {{"file", vaelo::test::makeWav(0.5), "inst.wav", "audio/wav"}, {"kind", "instrumental", "", ""}});
  ASSERT_EQ(alt.status, 200) << alt.raw;
  EXPECT_EQ(alt.body["alternate"]["kind"], "instrumental");
  EXPECT_EQ(alt.body["alternate"]["fileFormat"], "WAV");
  // The track's own record lists its alternates, so adding and deleting one shows up there.
  EXPECT_EQ(alice->get(path).body["track"]["alternates"].size(), 1u);
  EXPECT_EQ(alice->del(path + "/alternates/" + alt.body["alternate"]["id"].get<std::string>()).status, 200);
  EXPECT_TRUE(alice->get(path).body["track"]["alternates"].empty());

  auto art = alice->multipart(path + "/artwork", {{"file", vaelo::test::tinyPng(), "cover.png", "image/png"}});
  ASSERT_EQ(art.status, 200) << art.raw;
  EXPECT_EQ(fetch(art.body["track"]["artworkUrl"]).raw, vaelo::test::tinyPng());
  // The bytes are SVG text despite the .png name and image/png type, so the check looks at
  // content.
  EXPECT_EQ(alice->multipart(path + "/artwork", {{"file", "<svg/>", "x.png", "image/png"}}).status, 415);
  EXPECT_EQ(bob->multipart(path + "/artwork", {{"file", vaelo::test::tinyPng(), "c.png", "image/png"}}).status, 404);

  EXPECT_TRUE(alice->get(path + "/lyrics").body["lyrics"].is_null());
  auto saved = alice->put(path + "/lyrics", {{"segments", {{{"start", 1.5}, {"text", "hello"}}, {{"text", "world"}}}},
                                             {"content", "hello\nworld"},
                                             {"isEdited", true}});
  ASSERT_EQ(saved.status, 200) << saved.raw;
  // A segment sent without start or end comes back with both set to null.
  EXPECT_EQ(saved.body["lyrics"]["segments"][1], (nlohmann::json{{"start", nullptr}, {"end", nullptr}, {"text", "world"}}));
  // A PUT with only isInstrumental keeps the earlier content, so lyrics are updated field by
  // field.
  auto instrumental = alice->put(path + "/lyrics", {{"isInstrumental", true}});
  EXPECT_EQ(instrumental.body["lyrics"]["isInstrumental"], true);
  EXPECT_EQ(instrumental.body["lyrics"]["content"], "hello\nworld");
  EXPECT_EQ(alice->put(path + "/lyrics", {{"segments", {{{"start", "soon"}}}}}).status, 400);
  EXPECT_EQ(bob->get(path + "/lyrics").status, 404);
}

// Plays a, b, a. Recents lists each track once, most recent first, so a comes before b; c was
// never played and is absent. a's stats count both plays from one listener.
TEST_F(CatalogueTest, PlaysFeedRecentsAndStatistics) {
  auto a = uploadTrack(*alice, "A.wav"), b = uploadTrack(*alice, "B.wav"), c = uploadTrack(*alice, "C.wav");
  for (const auto& t : {a, b, a}) EXPECT_EQ(alice->post("/api/tracks/" + id(t) + "/play").status, 200);
  auto recents = alice->get("/api/recents").body["tracks"];
  ASSERT_EQ(recents.size(), 2u);
  EXPECT_EQ(recents[0]["id"], a["id"]);
  EXPECT_EQ(recents[1]["id"], b["id"]);
  auto stats = alice->get("/api/tracks/" + id(a) + "/plays").body["stats"];
  EXPECT_EQ(stats["count"], 2);
  EXPECT_EQ(stats["uniqueListeners"], 1);
  EXPECT_EQ(stats["listeners"][0]["username"], "alice");
  // Bob cannot record a play on Alice's track, and he has no recents of his own.
  EXPECT_EQ(bob->post("/api/tracks/" + id(c) + "/play").status, 404);
  EXPECT_TRUE(bob->get("/api/recents").body["tracks"].empty());
  // Deleting a track takes it out of recents.
  alice->del("/api/tracks/" + id(a));
  // Deleting a leaves only b in recents.
  EXPECT_EQ(alice->get("/api/recents").body["tracks"].size(), 1u);
}

TEST_F(CatalogueTest, CommentsWithVoiceNotesAndVersionLabels) {
  auto track = uploadTrack(*alice, "Talk.wav");
  auto path = "/api/tracks/" + id(track);
  alice->patch(path, {{"versionLabel", "3"}});
  // The comment is trimmed and stamped with the track's version label at the time of posting.
  auto text = alice->post(path + "/comments", {{"body", " Love the drop "}, {"timestampSeconds", 42.5}});
  ASSERT_EQ(text.status, 200) << text.raw;
  EXPECT_EQ(text.body["comment"]["body"], "Love the drop");
  EXPECT_EQ(text.body["comment"]["timestampSeconds"], 42.5);
  EXPECT_EQ(text.body["comment"]["versionLabel"], "3");
  EXPECT_EQ(text.body["comment"]["authorUsername"], "alice");
  // A voice note is sent as multipart. An empty body is allowed alongside a voice part, and with
  // no timestamp given the timestamp is null.
  auto voice = alice->multipart(path + "/comments", {{"voice", "webm-bytes", "voice.webm", "audio/webm"},
                                                     {"body", "", "", ""}});
  ASSERT_EQ(voice.status, 200) << voice.raw;
  EXPECT_TRUE(voice.body["comment"]["timestampSeconds"].is_null());
  EXPECT_EQ(fetch(voice.body["comment"]["voiceUrl"]).raw, "webm-bytes");
  auto list = alice->get(path + "/comments").body["comments"];
  ASSERT_EQ(list.size(), 2u);
  // Comments are listed oldest first.
  EXPECT_EQ(list[0]["id"], text.body["comment"]["id"]);

  // Refused: a blank body, a non-string body and a negative timestamp.
  for (const auto& bad : {nlohmann::json{{"body", "  "}}, nlohmann::json{{"body", 3}},
                          nlohmann::json{{"body", "x"}, {"timestampSeconds", -4}}})
    EXPECT_EQ(alice->post(path + "/comments", bad).status, 400) << bad.dump();
  EXPECT_EQ(bob->get(path + "/comments").status, 404);
  EXPECT_EQ(bob->post(path + "/comments", {{"body", "hi"}}).status, 404);
  auto commentPath = "/api/comments/" + text.body["comment"]["id"].get<std::string>();
  // Bob gets 404 when deleting Alice's comment, and only her own delete succeeds.
  EXPECT_EQ(bob->del(commentPath).status, 404);
  EXPECT_EQ(alice->del(commentPath).status, 200);
  EXPECT_EQ(alice->get(path + "/comments").body["comments"].size(), 1u);
}

// Bob's reads and writes on Alice's track all answer 404 without echoing its title, and his bulk
// edit matches nothing (count 0). The 404 on delete leaves the track in place, as the final title
// check shows.
TEST_F(CatalogueTest, MembersNeverSeeEachOthersCatalogue) {
  auto track = uploadTrack(*alice, "Private.wav");
  auto tag = alice->post("/api/tags", {{"name", "Secret"}}).body["tag"];
  auto path = "/api/tracks/" + id(track);
  EXPECT_TRUE(bob->get("/api/tracks").body["tracks"].empty());
  EXPECT_TRUE(bob->get("/api/tags").body["tags"].empty());
  Reply replies[] = {bob->get(path), bob->patch(path, {{"title", "Mine"}}), bob->del(path),
                     bob->post("/api/tracks/bulk", {{"ids", {id(track)}}, {"status", "idea"}})};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(replies[i].status, 404);
    EXPECT_EQ(replies[i].raw.find("Private"), std::string::npos);
  }
  EXPECT_EQ(replies[3].body["count"], 0);
  // Someone else's tag cannot be attached either.
  auto own = uploadTrack(*bob, "Bob.wav");
  // Attaching a tag Bob does not own is refused with 400.
  EXPECT_EQ(bob->patch("/api/tracks/" + id(own), {{"tagIds", {tag["id"]}}}).status, 400);
  EXPECT_EQ(alice->get(path).body["track"]["title"], "Private");
}

// Tag names match case-insensitively after trimming within one category, so the second post
// returns the first tag. The same name with the default "custom" category makes a separate tag,
// giving two in all.
TEST_F(CatalogueTest, TagsAreCreatedOncePerNameAndDeleteTrackCleansUp) {
  auto first = alice->post("/api/tags", {{"name", "Dream Pop"}, {"category", "genre"}});
  auto again = alice->post("/api/tags", {{"name", " dream pop "}, {"category", "genre"}});
  EXPECT_EQ(first.body["tag"]["id"], again.body["tag"]["id"]);
  EXPECT_EQ(alice->post("/api/tags", {{"name", "Dream Pop"}}).body["tag"]["category"], "custom");
  EXPECT_EQ(alice->get("/api/tags").body["tags"].size(), 2u);
  EXPECT_EQ(alice->post("/api/tags", {{"name", " "}}).status, 400);

  auto track = uploadTrack(*alice, "Gone.wav");
  std::string audio = track["audioUrl"];
  // Puts the track in a vaelo, so its deletion can be seen to clear the reference there.
  auto vaelo = alice->post("/api/vaelos", {{"name", "Holder"}, {"trackIds", {track["id"]}}}).body["vaelo"];
  ASSERT_EQ(vaelo["trackIds"].size(), 1u);
  EXPECT_EQ(alice->del("/api/tracks/" + id(track)).status, 200);
  EXPECT_EQ(alice->get("/api/tracks/" + id(track)).status, 404);
  EXPECT_TRUE(alice->get("/api/vaelos/" + vaelo["id"].get<std::string>()).body["vaelo"]["trackIds"].empty());
  EXPECT_EQ(fetch(audio).status, 404);  // its file is gone too
}

// A track made before the restart is still returned afterwards and its audio still served. A new
// Api is built because the port is read again after the restart.
TEST_F(CatalogueTest, AnsweredUploadsSurviveARestart) {
  auto track = uploadTrack(*alice, "Durable.wav");
  server.restart();
  Api again(server.port(), alice->key());
  auto r = again.get("/api/tracks/" + id(track));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(fetch(r.body["track"]["audioUrl"]).status, 200);
}
