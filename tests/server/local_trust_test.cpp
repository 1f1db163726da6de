// What the service trusts on the machine it runs on: the names it answers to and the addresses
// it writes, the modes of its data folder, and how it refuses writes when the disk is full.
#include "harness.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

using vaelo::test::Api;
using vaelo::test::Reply;
using vaelo::test::ServerProcess;

namespace fs = std::filesystem;

namespace {

Reply postAs(const Api& api, const std::string& host, const std::string& path, const nlohmann::json& body) {
  return api.send("POST", path, body.dump(), "application/json", {{"Host", host}});
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry under the folder whose mode lets another account read it.
std::vector<std::string> openToOthers(const fs::path& dir) {
  std::vector<std::string> open;
  if (modeOf(dir) & 077) open.push_back(dir.string());
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (!entry.is_symlink() && (modeOf(entry.path()) & 077)) open.push_back(entry.path().string());
  return open;
}

}  // namespace

TEST(HostNamesTest, AnswersOnlyItsOwnNamesAndWritesAddressesOnItsPublicOrigin) {
  ServerProcess server;
  Api alice = server.member("alice");
  auto port = std::to_string(server.port());
  for (const auto& host : std::vector<std::string>{"localhost:" + port, "127.0.0.1:" + port, "[::1]:" + port, "LOCALHOST"})
    EXPECT_EQ(alice.get("/api/me", {{"Host", host}}).status, 200) << host;
  // A page that rebinds its own name to this machine gets nothing, keyless routes included.
  for (const auto& host : std::vector<std::string>{"evil.example", "evil.example:" + port, "localhost.evil.example", "127.0.0.1.nip.io"}) {
    auto r = alice.get("/api/me", {{"Host", host}});
    EXPECT_EQ(r.status, 421) << host;
    EXPECT_TRUE(r.body["error"].is_string()) << host;
    EXPECT_EQ(alice.get("/api/features", {{"Host", host}}).status, 421) << host;
  }
  // Addresses come from the public origin (by default localhost at the bound port), never the Host.
  auto presign = postAs(alice, "127.0.0.1:" + port, "/api/tracks/r2-presign", {{"key", "audio/a.wav"}});
  ASSERT_EQ(presign.status, 200) << presign.raw;
  EXPECT_EQ(presign.body["url"].get<std::string>().rfind("http://localhost:" + port + "/api/storage/", 0), 0u)
      << presign.body["url"];
  EXPECT_EQ(alice.get("/api/referrals").body["referral"]["url"].get<std::string>().rfind("http://localhost:" + port + "/?ref=", 0),
            0u);
  auto track = vaelo::test::uploadTrack(alice, "Origin.wav");
  EXPECT_EQ(track["audioUrl"].get<std::string>().rfind("http://localhost:" + port + "/api/media/", 0), 0u)
      << track["audioUrl"];

  ServerProcess proxied({"--public-origin", "https://vaelo.example/"});
  Api bob = proxied.member("bob");
  EXPECT_EQ(bob.get("/api/me", {{"Host", "vaelo.example"}}).status, 200);
  EXPECT_EQ(bob.get("/api/me", {{"Host", "other.example"}}).status, 421);
  auto signedUp = postAs(bob, "vaelo.example", "/api/tracks/r2-presign", {{"key", "audio/b.wav"}});
  ASSERT_EQ(signedUp.status, 200);
  EXPECT_EQ(signedUp.body["url"].get<std::string>().rfind("https://vaelo.example/api/storage/", 0), 0u);
  auto viaLoopback = postAs(bob, "localhost", "/api/tracks/r2-presign", {{"key", "audio/c.wav"}});
  EXPECT_EQ(viaLoopback.body["url"].get<std::string>().rfind("https://vaelo.example/api/storage/", 0), 0u);

  ServerProcess unused;
  for (const char* bad : {"vaelo.example", "ftp://vaelo.example", "https://vaelo.example/path"})
    EXPECT_NE(unused.command({"serve", "--port", "0", "--public-origin", bad}).find("--public-origin"),
              std::string::npos)
        << bad;
}

TEST(DataFolderTest, IsPrivateToItsOwnerAndAnOpenOneIsTightenedAtStart) {
  ServerProcess server;
  Api alice = server.member("alice");
  vaelo::test::uploadTrack(alice, "Private.wav");
  ASSERT_EQ(alice.post("/api/vaelos", {{"name", "Mine"}}).status, 200);
  ASSERT_TRUE(fs::exists(server.dataDir() / "vaelo.db-wal"));
  EXPECT_EQ(modeOf(server.dataDir() / "vaelo.db"), 0600u);
  EXPECT_EQ(modeOf(server.dataDir() / "objects"), 0700u);
  EXPECT_EQ(openToOthers(server.dataDir()), std::vector<std::string>{});

  // A folder an older server left open (0755 folders, 0644 files) is closed on the next start.
  fs::permissions(server.dataDir(), fs::perms(0755));
  for (const auto& entry : fs::recursive_directory_iterator(server.dataDir()))
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
  ASSERT_FALSE(openToOthers(server.dataDir()).empty());
  auto out = server.command({"add-member", "carol"});
  EXPECT_NE(out.find("now private to you"), std::string::npos) << out;
  EXPECT_EQ(openToOthers(server.dataDir()), std::vector<std::string>{});
  EXPECT_EQ(alice.get("/api/tracks").body["tracks"].size(), 1u);
}

// The data folder on a small file system of its own, filled to the last byte. Needs a private
// mount namespace (root); skipped with the reason elsewhere.
class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNS) != 0)
      GTEST_SKIP() << "cannot make a private mount namespace for a small file system (" << std::strerror(errno)
                   << "; needs root)";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "cannot make the mounts private: " << std::strerror(errno);
    std::string tmpl = (fs::temp_directory_path() / "vaelo-full-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    mountPoint = tmpl;
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=24m") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    mounted = true;
    const char* before = std::getenv("TMPDIR");
    if (before) oldTmpdir = before;
    ::setenv("TMPDIR", mountPoint.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmpdir) ::setenv("TMPDIR", oldTmpdir->c_str(), 1);
    else ::unsetenv("TMPDIR");
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    if (!mountPoint.empty()) ::rmdir(mountPoint.c_str());
  }
  // Takes every free byte of the file system the data folder is on.
  static void fill(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string block(64 * 1024, 'x');
    for (size_t size = block.size(); size >= 512; size /= 2)
      while (std::fwrite(block.data(), 1, size, f) == size) {
      }
    std::fclose(f);
  }
  fs::path mountPoint;
  bool mounted = false;
  std::optional<std::string> oldTmpdir;
};

TEST_F(DiskFullTest, RefusesWritesWith507AndLosesNothing) {
  ServerProcess server;
  Api alice = server.member("alice");
  auto kept = vaelo::test::uploadTrack(alice, "Kept.wav");
  ASSERT_EQ(alice.post("/api/tags", {{"name", "Kept"}}).status, 200);
  auto filler = server.dataDir() / "filler";
  fill(filler);

  auto refusedForSpace = [](const Reply& r) {
    return r.status == 507 && r.body.is_object() && r.body["error"] == "The server’s disk is full.";
  };
  // Small writes may still fit in pages the database already holds; each either works or is
  // refused as a full disk, and the refusals come before long.
  int refused = 0;
  for (int i = 0; i < 40 && refused < 3; ++i) {
    std::vector<Reply> writes = {
        alice.post("/api/vaelos", {{"name", "Full " + std::to_string(i)}}),
        alice.post("/api/tags", {{"name", "Tag " + std::to_string(i)}}),
        alice.patch("/api/me", {{"bio", "Bio " + std::to_string(i) + std::string(200, 'b')}}),
        alice.post("/api/keys", {{"name", "Key " + std::to_string(i)}}),
    };
    for (const auto& r : writes) {
      EXPECT_TRUE(r.status == 200 || refusedForSpace(r)) << r.status << " " << r.raw;
      if (refusedForSpace(r)) ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  auto upload = alice.multipart("/api/tracks/upload", {{"file", vaelo::test::makeWav(4.0), "Full.wav", "audio/wav"}});
  EXPECT_TRUE(refusedForSpace(upload)) << upload.status << " " << upload.raw;
  auto presign = alice.post("/api/tracks/r2-presign", {{"key", "audio/full.wav"}});
  if (presign.status == 200) {
    auto put = vaelo::test::putTo(presign.body["url"], vaelo::test::makeWav(4.0));
    EXPECT_TRUE(refusedForSpace(put)) << put.status << " " << put.raw;
  } else {
    EXPECT_TRUE(refusedForSpace(presign)) << presign.status;
  }
  // Reads go on while the disk is full.
  EXPECT_EQ(alice.get("/api/me").status, 200);

  fs::remove(filler);
  EXPECT_EQ(alice.post("/api/vaelos", {{"name", "After"}}).status, 200);
  auto tracks = alice.get("/api/tracks").body["tracks"];
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]["id"], kept["id"]);
  EXPECT_EQ(vaelo::test::fetch(tracks[0]["audioUrl"]).status, 200);
  EXPECT_EQ(vaelo::test::uploadTrack(alice, "Again.wav")["title"], "Again");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server.dataDir() / "vaelo.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}
