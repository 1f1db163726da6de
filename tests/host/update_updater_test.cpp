// The updater end to end: a manifest and archives served over loopback HTTP, keys and
// signatures made by the minisign tool, the install replacing a stand-in program folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <future>
#include <thread>

#include "update/http_get.h"
#include "commands/command_router.h"
#include "commands/permission_set.h"
#include "update/update_error.h"
#include "commands/updater_service.h"
#include "update/updater.h"
#include "update_test_support.h"

using namespace vaelo::update;
using namespace vaelo::testing;

namespace {

// A loopback server on a free port that answers the paths it has been given.
class ReleaseServer {
 public:
  // One handler takes every GET and looks up the exact request path; unknown paths get 404 and
  // known ones their stored status and body, so a test can serve a 204 or 500 as easily as a file.
  ReleaseServer() {
    server_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on server threads while tests call serve, so both sides lock mutex_.
      std::lock_guard lock(mutex_);
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/octet-stream");
    });
    // bind_to_any_port picks a free loopback port and returns it; url builds every address from
    // that port.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread; the constructor polls until the
    // server runs so a test's first request cannot arrive before it listens.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ReleaseServer() {
    // stop makes listen_after_bind return, so it has to come before join.
    server_.stop();
    thread_.join();
  }
  // Replaces any earlier body at the same path, which lets tests publish a new manifest for each
  // case.
  void serve(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    files_[path] = {status, std::move(body)};
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> files_;
};

// httplib bodies are strings; the archive bytes are copied into one unchanged.
std::string asText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Member order matters: keys and the program paths are built from dir, and the installed program
// is dir/app/vaelo.
class UpdaterTest : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignKeys keys{dir / "keys"};
  ReleaseServer server;
  fs::path installed = dir / "app";
  fs::path executable = installed / "vaelo";

  // The program's text names the version updater() passes as current, so reading this file shows
  // whether an install happened.
  void SetUp() override { writeText(executable, "version 0.8.0"); }

  // Uses the loopback http manifest unless another endpoint is given, which passes because
  // loopback http is accepted; the target's three parts select the linux-x86_64-app platform
  // entry.
  Updater updater(std::string endpoint = "") const {
    return Updater({endpoint.empty() ? server.url("/downloads/latest.json") : endpoint, keys.publicBase64(), "0.8.0",
                    executable, PlatformTarget{"linux", "x86_64", "app"}});
  }

  // Serves `archive` under `path` and returns its signature by `signer`.
  std::string publish(const std::string& path, const std::vector<unsigned char>& archive, const MinisignKeys& signer) {
    // counter_ gives each archive its own local file, so a later publish never overwrites one an
    // earlier signature was made from; the signed local copy holds the same bytes as the served
    // body.
    fs::path local = dir / ("archive" + std::to_string(counter_++) + ".tar.gz");
    writeBytes(local, archive);
    server.serve(path, asText(archive));
    return signer.sign(local);
  }

  // The archive holds a top-level app folder with app/vaelo inside, matching the installed
  // folder's name.
  std::vector<unsigned char> program(const std::string& text) {
    return makeTarGz({{TarEntry::Folder, "app", "", 0755}, {TarEntry::File, "app/vaelo", text, 0755}});
  }

  void manifest(const nlohmann::json& body) { server.serve("/downloads/latest.json", body.dump()); }

  // Only UpdateError is caught; any other exception still fails the test.
  std::string failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "(no error)";
  }

 private:
  int counter_ = 0;
};

}  // namespace

TEST_F(UpdaterTest, SameOrOlderVersionOffersNothing) {
  // An equal version, an older one, a pre-release of the same version and one differing only in
  // build metadata all count as not newer than 0.8.0, so check returns nothing even though url and
  // signature are unusable.
  for (const char* version : {"0.8.0", "0.7.9", "0.8.0-rc.1", "0.8.0+rebuild"}) {
    manifest({{"version", version}, {"url", server.url("/a")}, {"signature", "x"}});
    EXPECT_FALSE(updater().check()) << version;
  }
  // An empty 204 answer also means no update.
  server.serve("/downloads/latest.json", "", 204);
  EXPECT_FALSE(updater().check());
}

TEST_F(UpdaterTest, GoodUpdateIsCheckedDownloadedVerifiedAndInstalled) {
  // The manifest lists two platform entries; only the three-part key points at a served archive,
  // so the install succeeding shows that entry was chosen.
  std::string signature = publish("/r/0.9.0.tar.gz", program("version 0.9.0"), keys);
  manifest({{"version", "0.9.0"},
            {"notes", "FEATURE: Head tracking"},
            {"pub_date", "2026-01-02T03:04:05Z"},
            {"platforms",
             {{"linux-x86_64-app", {{"url", server.url("/r/0.9.0.tar.gz")}, {"signature", signature}}},
              {"linux-x86_64", {{"url", server.url("/wrong")}, {"signature", "wrong"}}}}}});
  auto release = updater().check();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->currentVersion, "0.8.0");
  EXPECT_EQ(release->version, "0.9.0");
  EXPECT_EQ(release->date, "2026-01-02T03:04:05Z");
  EXPECT_EQ(release->notes, "FEATURE: Head tracking");
  // rawJson keeps the whole manifest, both platform entries included.
  EXPECT_EQ(release->rawJson["platforms"].size(), 2u);
  updater().downloadAndInstall(*release);
  EXPECT_EQ(readText(executable), "version 0.9.0");
}

// The update banner and the settings card may both install: each install finishes whole,
// one after the other, and leaves nothing beside the program folder.
TEST_F(UpdaterTest, InstallsAtTheSameTimeTakeTurns) {
  std::vector<UpdateRelease> releases;
  // Each check runs while the manifest names that version, giving two releases for different
  // archives.
  for (const char* version : {"0.9.0", "0.9.1"}) {
    std::string path = std::string("/r/") + version + ".tar.gz";
    std::string signature = publish(path, program(std::string("version ") + version), keys);
    manifest({{"version", version}, {"url", server.url(path)}, {"signature", signature}});
    releases.push_back(*updater().check());
  }
  // All six installs share one Updater; release is captured by value per task and shared by
  // reference, which stays valid because every future is waited on below.
  const Updater shared = updater();
  std::vector<std::future<std::string>> installs;
  for (int round = 0; round < 3; ++round)
    for (const auto& release : releases)
      installs.push_back(std::async(std::launch::async, [&, release] { return failureOf([&] { shared.downloadAndInstall(release); }); }));
  // Every install must finish without error even while the others run.
  for (auto& install : installs) EXPECT_EQ(install.get(), "(no error)");
  std::string now = readText(executable);
  EXPECT_TRUE(now == "version 0.9.0" || now == "version 0.9.1") << now;
  std::size_t beside = 0;
  // Counts folder entries whose name contains "app"; only the program folder may remain, with no
  // staging folder or earlier program copy.
  for (const auto& entry : fs::directory_iterator(dir.path())) beside += entry.path().filename().string().find("app") != std::string::npos;
  EXPECT_EQ(beside, 1u) << "a staging folder or a previous program was left behind";
}

TEST_F(UpdaterTest, TopLevelPairServesASinglePlatformManifest) {
  // With no platforms object, the top-level url and signature are used.
  std::string signature = publish("/single.tar.gz", program("single"), keys);
  manifest({{"version", "1.0.0-beta.1"}, {"url", server.url("/single.tar.gz")}, {"signature", signature}});
  auto release = updater().check();
  ASSERT_TRUE(release);
  // Missing pub_date and notes leave both optional fields empty.
  EXPECT_FALSE(release->date);
  EXPECT_FALSE(release->notes);
  updater().downloadAndInstall(*release);
  EXPECT_EQ(readText(executable), "single");
}

// A missing url or signature and an impossible month each get a message naming the cause; server
// errors report the HTTP status.
TEST_F(UpdaterTest, CheckFailuresNameTheirCause) {
  struct Case {
    nlohmann::json body;
    std::string message;
  } cases[] = {
      {{{"version", "0.9.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
      {{{"version", "0.9.0"}, {"url", "https://x"}}, "the `signature` field was not set on the updater response"},
      {{{"version", "0.9.0"}, {"pub_date", "2026-13-01"}, {"url", "https://x"}, {"signature", "s"}},
       "the updater response has an invalid `pub_date`: 2026-13-01"},
  };
  for (const auto& c : cases) {
    manifest(c.body);
    EXPECT_EQ(failureOf([&] { updater().check(); }), c.message);
  }
  // A 500 fails the check even with a body, the status in the message.
  server.serve("/downloads/latest.json", "oops", 500);
  EXPECT_EQ(failureOf([&] { updater().check(); }), "Update check failed with status: 500");
  EXPECT_EQ(failureOf([&] { updater(server.url("/nothing")).check(); }), "Update check failed with status: 404");
  // Plain http to a non-loopback host is refused with the endpoint named.
  EXPECT_EQ(failureOf([&] { updater("http://example.com/downloads/latest.json").check(); }),
            "the update endpoint must be an https address: http://example.com/downloads/latest.json");
}

TEST_F(UpdaterTest, NothingIsReplacedWhenTheDownloadCannotBeTrusted) {
  // A second key pair whose well-formed signatures must still be refused.
  MinisignKeys stranger(dir / "stranger", "stranger");
  auto good = program("version 0.9.0");
  std::string goodSignature = publish("/good.tar.gz", good, keys);
  std::string strangerSignature = publish("/stranger.tar.gz", good, stranger);
  auto tampered = good;
  // Flipping 0x20 in one middle byte breaks the gzip data that goodSignature covers; the tampered
  // archive is never signed itself.
  tampered[tampered.size() / 2] ^= 0x20;
  server.serve("/tampered.tar.gz", asText(tampered));
  // A properly signed archive whose second entry climbs out of the extraction folder through "..".
  auto escaping = makeTarGz({{TarEntry::File, "vaelo", "x", 0755}, {TarEntry::File, "../outside", "x"}});
  std::string escapingSignature = publish("/escaping.tar.gz", escaping, keys);
  // A properly signed archive whose symlink points three levels up; the link entry is refused by
  // its own name.
  auto outwardLink = makeTarGz({{TarEntry::File, "vaelo", "x", 0755}, {TarEntry::Symlink, "home", "../../.."}});
  std::string linkSignature = publish("/link.tar.gz", outwardLink, keys);

  struct Case {
    std::string path, signature, message;
  } cases[] = {
      {"/stranger.tar.gz", strangerSignature, "the update was signed with a different key"},
      {"/tampered.tar.gz", goodSignature, "the update signature does not match the downloaded archive"},
      {"/escaping.tar.gz", escapingSignature, "the update archive holds an entry that leaves its folder: ../outside"},
      {"/link.tar.gz", linkSignature, "the update archive holds an entry that leaves its folder: home"},
      {"/missing.tar.gz", goodSignature, "Download request failed with status: 404"},
  };
  for (const auto& c : cases) {
    manifest({{"version", "0.9.0"}, {"url", server.url(c.path)}, {"signature", c.signature}});
    auto release = updater().check();
    ASSERT_TRUE(release);
    EXPECT_EQ(failureOf([&] { updater().downloadAndInstall(*release); }), c.message) << c.path;
    // After every failure the program still holds its old text.
    EXPECT_EQ(readText(executable), "version 0.8.0") << c.path;
    // The ../outside entry must not have been written into the test folder.
    EXPECT_FALSE(fs::exists(dir / "outside"));
    // rfind from position 0 tests for the .app.update- prefix, so no staging folder may survive a
    // failed install.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().filename().string().rfind(".app.update-", 0), 0u) << "staging folder left behind";
  }
}

// https passes for any host and the scheme is matched regardless of case; plain http only for
// localhost, any 127.x.x.x address and [::1]. Hosts that merely begin with 127. or localhost,
// other schemes, non-URLs and the empty string are refused.
TEST_F(UpdaterTest, LoopbackRuleForTheEndpoint) {
  for (const char* ok : {"https://updates.example.com/latest.json", "http://localhost:8787/x", "http://127.0.0.1/x",
                         "http://127.1.2.3:1/x", "http://[::1]:8787/x", "HTTPS://EXAMPLE.COM/"})
    EXPECT_TRUE(isSecureOrLoopback(ok)) << ok;
  for (const char* bad : {"http://example.com/x", "http://127.evil.example/x", "http://localhost.example.com/x",
                          "ftp://localhost/x", "file:///etc/passwd", "not a url", ""})
    EXPECT_FALSE(isSecureOrLoopback(bad)) << bad;
}

TEST_F(UpdaterTest, ChannelServicesHandOutAHandleAndInstallByItsId) {
  const std::string origin = "http://localhost:1430";
  // The router gets the program's own permission set and origin, and every call below comes from
  // that same origin.
  vaelo::host::CommandRouter router(vaelo::host::PermissionSet::forProgram(origin), origin);
  // The services hold their own copy of the fixture's Updater.
  vaelo::host::registerUpdaterServices(router, std::make_shared<Updater>(updater()));
  // dispatch answers through a callback, so call parks the result in a promise and blocks until it
  // is set.
  auto call = [&](const std::string& name, nlohmann::json args) {
    std::promise<vaelo::host::CommandResult> answer;
    router.dispatch({name, std::move(args), "main", origin}, [&](vaelo::host::CommandResult r) { answer.set_value(r); });
    return answer.get_future().get();
  };
  // Yields the error message, or a marker when the command answered with a value instead.
  auto error = [](const vaelo::host::CommandResult& r) {
    auto* e = std::get_if<vaelo::host::CommandError>(&r);
    return e ? e->message : "(answered)";
  };

  // A manifest naming the current version needs no url or signature; check answers null.
  manifest({{"version", "0.8.0"}});
  EXPECT_EQ(std::get<nlohmann::json>(call("updater.check", nlohmann::json::object())), nullptr);

  std::string signature = publish("/r.tar.gz", program("from the channel"), keys);
  nlohmann::json body = {{"version", "0.9.1"}, {"notes", "Fixes"}, {"url", server.url("/r.tar.gz")}, {"signature", signature}};
  manifest(body);
  auto handle = std::get<nlohmann::json>(call("updater.check", nlohmann::json::object()));
  // The handle carries id 1, the manifest's notes as body, a null date and the whole manifest as
  // rawJson.
  EXPECT_EQ(handle, (nlohmann::json{{"id", 1}, {"currentVersion", "0.8.0"}, {"version", "0.9.1"}, {"date", nullptr},
                                    {"body", "Fixes"}, {"rawJson", body}}));

  // A missing or unknown id is refused and the program stays as it was.
  EXPECT_EQ(error(call("updater.download_and_install", nlohmann::json::object())),
            "missing argument `id` for command `updater.download_and_install`");
  EXPECT_EQ(error(call("updater.download_and_install", {{"id", 99}})), "no update with id 99");
  EXPECT_EQ(readText(executable), "version 0.8.0");

  // Installing with the id from check answers null and replaces the program.
  EXPECT_EQ(std::get<nlohmann::json>(call("updater.download_and_install", {{"id", handle["id"]}})), nullptr);
  EXPECT_EQ(readText(executable), "from the channel");

  // A failing check passes its UpdateError text through as the command error.
  manifest({{"version", "0.9.2"}, {"url", server.url("/r.tar.gz")}});
  EXPECT_EQ(error(call("updater.check", nlohmann::json::object())), "the `signature` field was not set on the updater response");
}
