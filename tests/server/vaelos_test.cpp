// Vaelos: manual order, smart vaelos filled by the shared filter cases, statistics, covers.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using vaelo::test::Api;
using vaelo::test::ServerProcess;
using vaelo::test::uploadTrack;

namespace {

// Reads a JSON file from the shared vectors directory; a missing or malformed file makes `parse`
// throw.
nlohmann::json readVectors(const std::string& name) {
  std::ifstream in(vaelo::test::vectorsDir() / name);
  return nlohmann::json::parse(in);
}

}  // namespace

// The vector file lists tracks and filter cases with the vector ids each case should match. Tags
// appear there under placeholder names, so they are created first and mapped to the server's ids.
TEST(VaeloTest, SmartVaelosFollowTheSharedFilterCases) {
  ServerProcess server;
  auto api = server.member("smarty");
  auto vectors = readVectors("library-filter.json");
  std::map<std::string, std::string> tagIds;  // placeholder → real id
  for (const char* t : {"tag-a", "tag-b", "tag-c"})
    tagIds[t] = api.post("/api/tags", {{"name", t}}).body["tag"]["id"].get<std::string>();
  auto realTags = [&](const nlohmann::json& ids) {
    auto out = nlohmann::json::array();
    // Ids that are not placeholders, such as an unknown tag, pass through unchanged.
    for (const auto& id : ids) out.push_back(tagIds.count(id) ? tagIds[id] : id.get<std::string>());
    return out;
  };
  std::map<std::string, std::string> byServerId;  // server id → vector id
  for (const auto& t : vectors["tracks"]) {
    auto track = uploadTrack(api, "x.wav", 0.1);
    nlohmann::json patch = {{"title", t["title"]},         {"artistName", t["artistName"]},
                            {"tagIds", realTags(t["tagIds"])}, {"status", t["status"]},
                            {"isExplicit", t["isExplicit"]}, {"bpm", t["analysis"]["bpm"]},
                            {"key", t["analysis"]["key"]},   {"scale", t["analysis"]["scale"]}};
    if (t.contains("clearance")) patch["clearance"] = t["clearance"];
    auto r = api.patch("/api/tracks/" + track["id"].get<std::string>(), patch);
    ASSERT_EQ(r.status, 200) << r.raw;
    // Confirms the server derives the same Camelot code as the vectors before any filter depends
    // on it.
    ASSERT_EQ(r.body["track"]["analysis"]["camelot"], t["analysis"]["camelot"]) << t["id"];
    // Maps each server id back to its vector id so results can be compared with the expected
    // lists.
    byServerId[track["id"].get<std::string>()] = t["id"].get<std::string>();
  }
  for (const auto& c : vectors["cases"]) {
    auto filter = c["filter"];
    if (filter.contains("tagIds")) filter["tagIds"] = realTags(filter["tagIds"]);
    auto created = api.post("/api/vaelos", {{"name", c["name"]}, {"isSmart", true}, {"smartRules", filter}});
    ASSERT_EQ(created.status, 200) << created.raw;
    auto read = api.get("/api/vaelos/" + created.body["vaelo"]["id"].get<std::string>()).body["vaelo"];
    EXPECT_EQ(read["isSmart"], true);
    std::set<std::string> got, want;
    // Sets make the comparison ignore order. An id the map lacks reads as an empty string and
    // fails the match.
    for (const auto& id : read["trackIds"]) got.insert(byServerId[id.get<std::string>()]);
    for (const auto& id : c["expect"]) want.insert(id.get<std::string>());
    EXPECT_EQ(got, want) << c["name"];
  }
}

// The smart vaelo is read again after a track changes: once `fast` gets bpm 128 it appears, so
// membership follows current track data. Hand-set `trackIds` are refused, and new rules (bpmMax
// 90) immediately select `slow` at 80.
TEST(VaeloTest, SmartVaeloRefreshesAsTheLibraryChangesAndRefusesHandAdds) {
  ServerProcess server;
  auto api = server.member("rules");
  auto slow = uploadTrack(api, "Slow.wav"), fast = uploadTrack(api, "Fast.wav");
  api.patch("/api/tracks/" + slow["id"].get<std::string>(), {{"bpm", 80}});
  auto smart = api.post("/api/vaelos", {{"name", "Fast ones"}, {"isSmart", true}, {"smartRules", {{"bpmMin", 120}}}});
  auto path = "/api/vaelos/" + smart.body["vaelo"]["id"].get<std::string>();
  EXPECT_TRUE(smart.body["vaelo"]["trackIds"].empty());
  api.patch("/api/tracks/" + fast["id"].get<std::string>(), {{"bpm", 128}});
  EXPECT_EQ(api.get(path).body["vaelo"]["trackIds"], nlohmann::json::array({fast["id"]}));
  EXPECT_EQ(api.patch(path, {{"trackIds", {slow["id"]}}}).status, 400);
  EXPECT_EQ(api.patch(path, {{"smartRules", {{"bpmMax", 90}}}}).body["vaelo"]["trackIds"],
            nlohmann::json::array({slow["id"]}));
  // Missing rules, a non-number bound, an unknown `tagMode` and rules that are not an object are
  // each refused with 400.
  for (const auto& bad : {nlohmann::json{{"name", "X"}, {"isSmart", true}},
                          nlohmann::json{{"name", "X"}, {"isSmart", true}, {"smartRules", {{"bpmMin", "fast"}}}},
                          nlohmann::json{{"name", "X"}, {"isSmart", true}, {"smartRules", {{"tagMode", "xor"}}}},
                          nlohmann::json{{"name", "X"}, {"isSmart", true}, {"smartRules", "all"}}})
    EXPECT_EQ(api.post("/api/vaelos", bad).status, 400) << bad.dump();
}

TEST(VaeloTest, ManualVaelosKeepOrderAndOnlyTheMembersTracks) {
  ServerProcess server;
  auto alice = server.member("alice");
  auto bob = server.member("bob");
  auto a = uploadTrack(alice, "A.wav"), b = uploadTrack(alice, "B.wav");
  auto foreign = uploadTrack(bob, "Bob.wav");
  auto created = alice.post("/api/vaelos", {{"name", " Pitches "}, {"kind", "project"}});
  ASSERT_EQ(created.status, 200) << created.raw;
  const auto& v = created.body["vaelo"];
  EXPECT_EQ(v["name"], "Pitches");
  EXPECT_EQ(v["kind"], "project");
  EXPECT_EQ(v["isSmart"], false);
  // A new vaelo already has a four-entry cover.
  EXPECT_EQ(v["cover"].size(), 4u);
  EXPECT_TRUE(v["folder"].is_null());
  auto path = "/api/vaelos/" + v["id"].get<std::string>();

  // Duplicates keep their first position, and the other member's track and the unknown id are
  // dropped, which leaves b then a.
  auto r = alice.patch(path, {{"trackIds", {b["id"], a["id"], b["id"], foreign["id"], "trk_nothing"}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["vaelo"]["trackIds"], (nlohmann::json{b["id"], a["id"]}));
  // The folder is trimmed, a blank artist becomes null and `releaseInfo` comes back as sent. The
  // next patch shows null clears the folder.
  r = alice.patch(path, {{"folder", "  Label work "}, {"artist", " "}, {"releaseInfo", {{"upc", "123"}}}});
  EXPECT_EQ(r.body["vaelo"]["folder"], "Label work");
  EXPECT_TRUE(r.body["vaelo"]["artist"].is_null());
  EXPECT_EQ(r.body["vaelo"]["releaseInfo"], (nlohmann::json{{"upc", "123"}}));
  EXPECT_EQ(alice.patch(path, {{"folder", nullptr}}).body["vaelo"]["folder"], nullptr);

  for (const auto& bad : {nlohmann::json{{"name", ""}}, nlohmann::json{{"trackIds", "a"}},
                          nlohmann::json{{"kind", "album"}}, nlohmann::json{{"tagIds", {"tag_unknown"}}}})
    EXPECT_EQ(alice.patch(path, bad).status, 400) << bad.dump();
  EXPECT_EQ(alice.post("/api/vaelos", {{"name", "  "}}).status, 400);

  // Another member gets 404 for read, edit and delete, and sees an empty list of vaelos.
  EXPECT_EQ(bob.get(path).status, 404);
  EXPECT_EQ(bob.patch(path, {{"name", "Mine"}}).status, 404);
  EXPECT_EQ(bob.del(path).status, 404);
  EXPECT_TRUE(bob.get("/api/vaelos").body["vaelos"].empty());
  EXPECT_EQ(alice.get("/api/vaelos").body["vaelos"].size(), 1u);

  // Two plays of a and one of b: the statistics must show 3 plays by one listener, with a listed
  // first at count 2.
  alice.post("/api/tracks/" + a["id"].get<std::string>() + "/play");
  alice.post("/api/tracks/" + a["id"].get<std::string>() + "/play");
  alice.post("/api/tracks/" + b["id"].get<std::string>() + "/play");
  auto stats = alice.get(path + "/stats");
  ASSERT_EQ(stats.status, 200) << stats.raw;
  EXPECT_EQ(stats.body["totalPlays"], 3);
  EXPECT_EQ(stats.body["uniqueListeners"], 1);
  EXPECT_EQ(stats.body["tracks"][0]["trackId"], a["id"]);
  EXPECT_EQ(stats.body["tracks"][0]["count"], 2);
  EXPECT_EQ(stats.body["listeners"][0]["count"], 3);

  auto cover = alice.multipart(path + "/cover", {{"file", vaelo::test::tinyPng(), "c.png", "image/png"}});
  ASSERT_EQ(cover.status, 200) << cover.raw;
  EXPECT_TRUE(cover.body["vaelo"]["artworkUrl"].is_string());
  // After deletion the vaelo reads as 404.
  EXPECT_EQ(alice.del(path).status, 200);
  EXPECT_EQ(alice.get(path).status, 404);
}
