// Unpacking a release archive into a staging folder and swapping it in place of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "update/installer.h"
#include "update/update_error.h"
#include "update_test_support.h"

using namespace vaelo::update;
using namespace vaelo::testing;

namespace {

// Each test gets a new temporary folder that holds only the installed program folder, so anything
// the installer leaves beside it shows up in the listing.
class InstallTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The folder the archive is installed over, with the program file named "vaelo" inside it.
  fs::path installed = dir / "vaelo-app";

  // The old folder also holds lib/data.txt, so a test can tell a whole-folder swap (lib gone) from
  // a merge (lib kept) or from no change at all (old data).
  void SetUp() override {
    writeText(installed / "vaelo", "old program");
    writeText(installed / "lib" / "data.txt", "old data");
  }

  // Builds a gzip tar from the entries and returns "ok" or the UpdateError text, so each case
  // compares a single string.
  std::string install(const std::vector<TarEntry>& entries) {
    auto bytes = makeTarGz(entries);
    try {
      installArchive(bytes, installed, "vaelo");
      return "ok";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }

  // The installed folder is exactly as before and no staging folder is left beside it.
  void expectUntouched() {
    EXPECT_EQ(readText(installed / "vaelo"), "old program");
    EXPECT_EQ(readText(installed / "lib" / "data.txt"), "old data");
    // Only "vaelo-app" may remain in the parent folder; a staging or backup folder left behind
    // would make this listing longer.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.path())) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"vaelo-app"});
  }
};

}  // namespace

TEST_F(InstallTest, ReplacesTheProgramFolderFromItsArchivedFolder) {
  // Every entry sits under one top-level folder, and the installer installs that folder's
  // contents; the hard link names its target by its path inside the archive.
  ASSERT_EQ(install({{TarEntry::Folder, "vaelo-app", "", 0755},
                     {TarEntry::File, "vaelo-app/vaelo", "new program", 04755},
                     {TarEntry::File, "vaelo-app/share/readme", "hello"},
                     {TarEntry::Symlink, "vaelo-app/share/current", "readme"},
                     {TarEntry::Hardlink, "vaelo-app/vaelo-calendar", "vaelo-app/vaelo"}}),
            "ok");
  EXPECT_EQ(readText(installed / "vaelo"), "new program");
  // The relative link "current" to "readme" resolves inside the new folder.
  EXPECT_EQ(readText(installed / "share" / "current"), "hello");
  EXPECT_EQ(readText(installed / "vaelo-calendar"), "new program");
  // lib was not in the archive, so it is gone: the folder is replaced, not merged.
  EXPECT_FALSE(fs::exists(installed / "lib"));
  struct stat info {};
  ASSERT_EQ(stat((installed / "vaelo").c_str(), &info), 0);
  // The archive gives the program mode 04755; the installed file ends up 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "executable kept, set-id bit dropped";
  std::size_t beside = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++beside;
  EXPECT_EQ(beside, 1u) << "the previous program and the staging folder are gone";
}

// An archive with no top-level folder is also accepted, and its entries go straight into the
// program folder.
TEST_F(InstallTest, AcceptsAnArchiveOfTheFolderContents) {
  ASSERT_EQ(install({{TarEntry::File, "vaelo", "new program", 0755}, {TarEntry::File, "notes.txt", "n"}}), "ok");
  EXPECT_EQ(readText(installed / "notes.txt"), "n");
  // The installed folder itself ends up executable for others.
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::others_exec, fs::perms::others_exec);
}

TEST_F(InstallTest, RefusesEntriesThatLeaveTheFolderAndReplacesNothing) {
  // Refusals that start with this text end with the name of the offending entry.
  const std::string leaves = "the update archive holds an entry that leaves its folder: ";
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    std::string message;
  } cases[] = {
      {"parent path", {{TarEntry::File, "vaelo", "x"}, {TarEntry::File, "../escaped", "x"}}, leaves + "../escaped"},
      {"inner parent path", {{TarEntry::File, "app/../../escaped", "x"}}, leaves + "app/../../escaped"},
      {"absolute path", {{TarEntry::File, "/tmp/vaelo-escaped", "x"}}, leaves + "/tmp/vaelo-escaped"},
      {"absolute link", {{TarEntry::File, "vaelo", "x"}, {TarEntry::Symlink, "etc", "/etc"}}, leaves + "etc"},
      {"outward link", {{TarEntry::File, "vaelo", "x"}, {TarEntry::Symlink, "sub/up", "../../.."}}, leaves + "sub/up"},
      {"chained links",
       {{TarEntry::File, "vaelo", "x"},
        {TarEntry::Symlink, "a/b", ".."},
        {TarEntry::Symlink, "a/c", "b/.."}},
       leaves + "a/c"},
      {"write through a link",
       {{TarEntry::File, "vaelo", "x"}, {TarEntry::Symlink, "out", "."}, {TarEntry::File, "out/vaelo", "y"}},
       "the update archive could not be unpacked"},
      {"outward hard link", {{TarEntry::File, "vaelo", "x"}, {TarEntry::Hardlink, "pw", "../../etc/passwd"}}, leaves + "pw"},
      {"device-like entry", {{TarEntry::File, "vaelo", "x"}, {TarEntry::Fifo, "pipe", ""}},
       "the update archive holds an entry that is not a file, folder or link: pipe"},
      {"no program", {{TarEntry::File, "other", "x"}}, "the update archive does not hold the program `vaelo`"},
  };
  // In "chained links", a/b points to ".." and resolves to the archive root, so a/c to "b/.."
  // climbs one level past it; the entry named in the refusal is a/c.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string result = install(c.entries);
    // Only the start of the result is compared, as long as the expected text, so any detail added
    // after the message does not matter.
    EXPECT_EQ(result.substr(0, c.message.size()), c.message);
    expectUntouched();
  }
  // Checked after all the cases: the absolute entry never got written outside the folder.
  EXPECT_FALSE(fs::exists("/tmp/vaelo-escaped"));
}

// Any file in the folder that the archive does not hold makes the installer refuse, and the
// refusal names that file.
TEST_F(InstallTest, RefusesToReplaceAFolderSharedWithOtherPrograms) {
  // As after `make install` into a bin folder: the swap would take the neighbours with it.
  writeText(installed / "someone-elses-tool", "other program");
  EXPECT_EQ(install({{TarEntry::File, "vaelo", "new program", 0755}}),
            "the program's folder holds files that are not the program's (someone-elses-tool); "
            "update it the way it was installed");
  EXPECT_EQ(readText(installed / "someone-elses-tool"), "other program");
  fs::remove(installed / "someone-elses-tool");
  expectUntouched();
}

TEST_F(InstallTest, GarbageIsNotAnArchive) {
  // 1000 identical bytes, which do not form a gzip stream.
  std::vector<unsigned char> junk(1000, 0x42);
  try {
    installArchive(junk, installed, "vaelo");
    FAIL() << "installed garbage";
  } catch (const UpdateError& e) {
    // rfind(..., 0) == 0 tests for a prefix, because the message may continue with more detail.
    EXPECT_EQ(std::string(e.what()).rfind("the update archive could not be unpacked", 0), 0u) << e.what();
  }
  expectUntouched();
}

// swapPaths exchanges the contents of two existing folders, and throws UpdateError when one of
// them does not exist.
TEST_F(InstallTest, SwapExchangesTwoFolders) {
  writeText(dir / "other" / "file", "other");
  swapPaths(dir / "other", installed);
  EXPECT_EQ(readText(installed / "file"), "other");
  EXPECT_EQ(readText(dir / "other" / "vaelo"), "old program");
  EXPECT_THROW(swapPaths(dir / "missing", installed), UpdateError);
}
