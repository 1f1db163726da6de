// The command line (demo, add-member), the service's own pages and the update downloads.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

using vaelo::test::Api;
using vaelo::test::ServerProcess;
using vaelo::test::fetch;

namespace {
// Strips trailing newlines and spaces, then returns whatever follows the last space. For example,
// "Your key: vaelo_dk_x\n" gives "vaelo_dk_x". If no space is left, rfind returns npos, npos + 1
// wraps to 0, and the whole trimmed text comes back.
std::string lastWord(std::string out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.substr(out.rfind(' ') + 1);
}
}  // namespace

// The demo command prints a key as its last word. That key then stands for the demo member in
// every check of the seeded library, vaelos, recents and team workspace. A second run must print
// the same key and seed nothing twice.
TEST(CommandLineTest, DemoBuildsAPlayableLibraryOnceAndKeepsItsKey) {
  ServerProcess server;
  auto key = lastWord(server.command({"demo"}));
  // rfind with a start of 0 can only match at the first character, so this is a starts-with test
  // on the key's prefix.
  ASSERT_EQ(key.rfind("vaelo_dk_", 0), 0u) << key;
  Api demo(server.port(), key);
  auto me = demo.get("/api/me").body["user"];
  EXPECT_EQ(me["username"], "demo");
  EXPECT_EQ(me["onboarded"], true);

  auto tracks = demo.get("/api/tracks").body["tracks"];
  // Seven or more, because the last entry is taken off as the idea below, which leaves at least
  // six tracks with audio.
  ASSERT_GE(tracks.size(), 7u);
  // Listed last: an idea without audio, for the player's silent clock.
  auto idea = tracks.back();
  // Removes the idea by index, so the loop checks only tracks that have audio.
  tracks.erase(tracks.size() - 1);
  EXPECT_EQ(idea["status"], "idea");
  EXPECT_FALSE(idea.contains("audioUrl"));
  EXPECT_GT(idea["durationSeconds"].get<double>(), 0);
  std::set<std::string> formats, keys;
  for (const auto& t : tracks) {
    formats.insert(t["fileFormat"].get<std::string>());
    keys.insert(t["analysis"]["camelot"].get<std::string>());
    EXPECT_EQ(t["peaks"].size(), 200u);
    EXPECT_GT(t["durationSeconds"].get<double>(), 5);
  }
  // The playable tracks must use exactly these two formats, no more and no fewer, and spread over
  // at least five distinct camelot keys.
  EXPECT_EQ(formats, (std::set<std::string>{"MP3", "WAV"}));
  EXPECT_GE(keys.size(), 5u);
  // The audioUrl is fetched without the key, so its own address must be enough to get more than
  // 10000 bytes.
  auto audio = fetch(tracks[0]["audioUrl"]);
  EXPECT_EQ(audio.status, 200);
  EXPECT_GT(audio.raw.size(), 10000u);

  auto vaelos = demo.get("/api/vaelos").body["vaelos"];
  ASSERT_EQ(vaelos.size(), 3u);
  // Each smart vaelo overwrites the flag, so it ends up reporting only the last smart vaelo in the
  // list.
  bool smartFilled = false;
  for (const auto& v : vaelos)
    if (v["isSmart"] == true) smartFilled = !v["trackIds"].empty();
  EXPECT_TRUE(smartFilled);
  EXPECT_FALSE(demo.get("/api/recents").body["tracks"].empty());

  // A team of its own, so the account menu's switcher has something to switch to.
  auto workspaces = demo.get("/api/workspaces").body["workspaces"];
  ASSERT_EQ(workspaces.size(), 1u);
  EXPECT_EQ(workspaces[0]["role"], "owner");
  EXPECT_EQ(workspaces[0]["memberCount"], 2);
  // The same key with this header reads the team workspace: three tracks and one vaelo holding all
  // three, instead of the personal library.
  httplib::Headers team{{"x-vaelo-workspace", workspaces[0]["id"].get<std::string>()}};
  auto teamTracks = demo.get("/api/tracks", team).body["tracks"];
  ASSERT_EQ(teamTracks.size(), 3u);
  EXPECT_EQ(fetch(teamTracks[0]["audioUrl"]).status, 200);
  auto teamVaelos = demo.get("/api/vaelos", team).body["vaelos"];
  ASSERT_EQ(teamVaelos.size(), 1u);
  EXPECT_EQ(teamVaelos[0]["trackIds"].size(), 3u);

  // A repeated demo run prints the same key. The counts that follow show it added no track (the
  // earlier list lost its idea, hence the +1), no second key and no second workspace.
  EXPECT_EQ(lastWord(server.command({"demo"})), key);
  EXPECT_EQ(demo.get("/api/tracks").body["tracks"].size(), tracks.size() + 1);
  EXPECT_EQ(demo.get("/api/keys").body["keys"].size(), 1u);
  EXPECT_EQ(demo.get("/api/workspaces").body["workspaces"].size(), 1u);
}

// Revoking the demo key must survive later demo runs. The next run mints and prints a new key, and
// keeps printing that key while it stands.
TEST(CommandLineTest, ARevokedDemoKeyStaysRevokedAndDemoPrintsTheNextOne) {
  ServerProcess server;
  auto first = lastWord(server.command({"demo"}));
  Api demo(server.port(), first);
  auto keys = demo.get("/api/keys").body["keys"];
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_EQ(demo.del("/api/keys/" + keys[0]["id"].get<std::string>()).status, 200);
  // Once its only key is deleted, the same client gets a null user, so the key no longer
  // identifies anyone.
  EXPECT_EQ(demo.get("/api/me").body["user"], nullptr);

  // `make run` runs demo on every start: the revoked key must not come back.
  auto second = lastWord(server.command({"demo"}));
  ASSERT_EQ(second.rfind("vaelo_dk_", 0), 0u) << second;
  EXPECT_NE(second, first);
  EXPECT_EQ(Api(server.port(), first).get("/api/me").body["user"], nullptr);
  Api again(server.port(), second);
  EXPECT_EQ(again.get("/api/me").body["user"]["username"], "demo");
  EXPECT_EQ(lastWord(server.command({"demo"})), second);  // and it is printed again while it stands
  EXPECT_EQ(again.get("/api/keys").body["keys"].size(), 1u);
}

// Until the demo member exists, the key page shows only the add-member instruction. It offers no
// generate button, leaks no member names, and a same-origin POST gets 404 with no key in it.
TEST(ServicePagesTest, KeyPageMintsOnlyForTheDemoMember) {
  ServerProcess server;
  server.addMember("alice");
  server.addMember("bob");
  httplib::Client cli("127.0.0.1", server.port());
  auto page = cli.Get("/settings?section=desktop");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("vaelo-server add-member NAME"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("Generate desktop key"), std::string::npos);
  EXPECT_EQ(page->body.find("alice"), std::string::npos);
  // The Origin matches the server's own origin, so this 404 comes from the missing demo member and
  // not from the origin check.
  auto minted = cli.Post("/settings?section=desktop", {{"Origin", server.origin()}}, "", "application/x-www-form-urlencoded");
  EXPECT_EQ(minted->status, 404);
  EXPECT_EQ(minted->body.find("vaelo_dk_"), std::string::npos);

  server.command({"demo"});
  minted = cli.Post("/settings?section=desktop", {{"Origin", server.origin()}}, "", "application/x-www-form-urlencoded");
  ASSERT_EQ(minted->status, 200);
  auto at = minted->body.find("vaelo_dk_");
  ASSERT_NE(at, std::string::npos);
  // The key is cut from its prefix up to the next double quote, the quote that closes the value
  // holding it in the returned page.
  Api local(server.port(), minted->body.substr(at, minted->body.find('"', at) - at));
  EXPECT_EQ(local.get("/api/me").body["user"]["username"], "demo");
}

TEST(ServicePagesTest, KeyPageAnswersOnlyLoopbackAndMintsOnlyOnSameOriginPost) {
  ServerProcess server;
  server.command({"demo"});
  httplib::Client cli("127.0.0.1", server.port());
  auto page = cli.Get("/settings?section=desktop");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Generate desktop key"), std::string::npos);
  // A Host other than the loopback address the client dialled is refused with 421, even though the
  // connection itself is local.
  EXPECT_EQ(cli.Get("/settings?section=desktop", {{"Host", "vaelo.example"}})->status, 421);

  // Minting needs an Origin header naming this server. A POST with no Origin, or with a foreign
  // one, gets 403.
  EXPECT_EQ(cli.Post("/settings?section=desktop", "", "application/x-www-form-urlencoded")->status, 403);
  EXPECT_EQ(cli.Post("/settings?section=desktop", {{"Origin", "http://evil.test"}}, "", "application/x-www-form-urlencoded")->status,
            403);
  auto minted = cli.Post("/settings?section=desktop", {{"Origin", server.origin()}}, "", "application/x-www-form-urlencoded");
  ASSERT_EQ(minted->status, 200);
  auto at = minted->body.find("vaelo_dk_");
  ASSERT_NE(at, std::string::npos);
  Api local(server.port(), minted->body.substr(at, minted->body.find('"', at) - at));
  EXPECT_EQ(local.get("/api/me").body["user"]["username"], "demo");

  for (const char* path : {"/library", "/legal/terms", "/legal/privacy"}) {
    auto r = cli.Get(path);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
  }
}

// Listening on all interfaces turns the key page off completely. GET and same-origin POST both get
// 403, even with a member present.
TEST(ServicePagesTest, KeyPageIsOffWhenListeningBeyondLoopback) {
  ServerProcess server({"--listen", "0.0.0.0"});
  server.addMember("Exposed");
  httplib::Client cli("127.0.0.1", server.port());
  EXPECT_EQ(cli.Get("/settings?section=desktop")->status, 403);
  EXPECT_EQ(cli.Post("/settings?section=desktop", {{"Origin", server.origin()}}, "", "text/plain")->status, 403);
}

TEST(ServicePagesTest, UpdateDownloadsComeFromTheGivenFolder) {
  // The process id in the folder name keeps parallel test runs from sharing or deleting each
  // other's downloads.
  auto dir = std::filesystem::temp_directory_path() / ("vaelo-downloads-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "latest.json") << R"({"version":"0.9.0","url":"http://x/vaelo.tar.gz"})";
  std::ofstream(dir / "vaelo.tar.gz") << "archive";
  {
    // The server lives only inside this block, so it is gone before the second server starts and
    // before the folder is removed.
    ServerProcess server({"--downloads", dir.string()});
    httplib::Client cli("127.0.0.1", server.port());
    auto manifest = cli.Get("/downloads/latest.json");
    ASSERT_EQ(manifest->status, 200);
    EXPECT_EQ(nlohmann::json::parse(manifest->body)["version"], "0.9.0");
    EXPECT_EQ(cli.Get("/downloads/vaelo.tar.gz")->body, "archive");
    // A missing file, a literal parent step and a percent-encoded parent step all get the same
    // 404, so nothing outside the folder can be reached.
    for (const char* bad : {"/downloads/missing.json", "/downloads/../vaelo.db", "/downloads/%2e%2e/secret.key"})
      EXPECT_EQ(cli.Get(bad)->status, 404) << bad;
  }
  // With no --downloads folder given, the route answers 404 even for the manifest.
  ServerProcess without;
  httplib::Client cli("127.0.0.1", without.port());
  EXPECT_EQ(cli.Get("/downloads/latest.json")->status, 404);
  std::filesystem::remove_all(dir);
}
