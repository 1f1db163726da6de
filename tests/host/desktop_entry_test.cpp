// The desktop entry's text and the first-start placement of the entry and icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/desktop_entry.h"
#include "update_test_support.h"

using namespace vaelo::host;
using vaelo::testing::readText;
using vaelo::testing::TempDir;
using vaelo::testing::writeText;
namespace fs = std::filesystem;

TEST(DesktopEntry, QuotesAndEscapesTheExecutable) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/local/bin/vaelo", "/usr/local/bin/vaelo"},
      {"/home/ana/my builds/vaelo", "\"/home/ana/my builds/vaelo\""},
      {"/opt/100%/vaelo", "/opt/100%%/vaelo"},
      {"/opt/a$b/vaelo", "\"/opt/a\\\\$b/vaelo\""},       // \$ inside quotes, then \ doubled for the file
      {"/opt/say \"hi\"/vaelo", "\"/opt/say \\\\\"hi\\\\\"/vaelo\""},
      {"/opt/back\\slash/vaelo", "\"/opt/back\\\\\\\\slash/vaelo\""},
      {"/opt/it's/vaelo", "\"/opt/it's/vaelo\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, NamesTheProgramItsIconAndItsWindows) {
  // Each check searches for a whole line between newlines, so a key must stand on its own line
  // with exactly that value.
  std::string desktop = desktopEntry({false, "vaelo", "/"}, "com.example.vaelo", "/usr/bin/vaelo");
  EXPECT_NE(desktop.find("\n[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nName=vaelo\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nExec=/usr/bin/vaelo\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nIcon=com.example.vaelo\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nStartupWMClass=com.example.vaelo\n"), std::string::npos);
  std::string calendar =
      desktopEntry({true, "vaelo calendar", "/calendar.html"}, "com.example.vaelo.calendar", "/usr/bin/vaelo-calendar");
  EXPECT_NE(calendar.find("\nName=vaelo calendar\n"), std::string::npos);
  EXPECT_NE(calendar.find("\nCategories=Office;Calendar;\n"), std::string::npos);
}

namespace {

// A scratch layout per test: home plays the user's data folder, system the system data folders in
// search order, and icons hold one 16-pixel PNG and one scalable SVG, marked by size 0.
struct Desktop {
  TempDir dir;
  fs::path home = dir / "home";
  std::vector<fs::path> system{dir / "usr-local", dir / "usr"};
  static constexpr char kPng[] = "\x89PNG small";
  std::vector<ProgramIcon> icons{{16, kPng}, {0, "<svg/>"}};

  // Builds the entry for exec and places it with the icons; the returned DesktopPlacement says
  // what happened.
  DesktopPlacement place(const std::string& exec) {
    std::string entry = desktopEntry({false, "vaelo", "/"}, "com.example.vaelo", exec);
    return placeUserDesktopFiles(home, system, "com.example.vaelo", entry, icons);
  }
  fs::path entryFile() const { return home / "applications/com.example.vaelo.desktop"; }
};

}  // namespace

TEST(UserDesktopFiles, WrittenOnFirstStartAndKeptAfterwards) {
  Desktop d;
  EXPECT_EQ(d.place("/build/a/vaelo"), DesktopPlacement::Written);
  EXPECT_NE(readText(d.entryFile()).find("Exec=/build/a/vaelo\n"), std::string::npos);
  EXPECT_EQ(readText(d.home / "icons/hicolor/16x16/apps/com.example.vaelo.png"), Desktop::kPng);
  EXPECT_EQ(readText(d.home / "icons/hicolor/scalable/apps/com.example.vaelo.svg"), "<svg/>");
  // The same executable again finds the entry already as it would be written and rewrites nothing.
  EXPECT_EQ(d.place("/build/a/vaelo"), DesktopPlacement::AlreadyThere);

  // The build folder moved: the entry follows the program.
  EXPECT_EQ(d.place("/build/b/vaelo"), DesktopPlacement::Written);
  EXPECT_NE(readText(d.entryFile()).find("Exec=/build/b/vaelo\n"), std::string::npos);
  // No file with the .part extension may be left anywhere under home after writing.
  for (const auto& item : fs::recursive_directory_iterator(d.home))
    EXPECT_NE(item.path().extension(), ".part") << item.path();
}

TEST(UserDesktopFiles, LeavesTheUsersOwnEntryAndInstalledProgramsAlone) {
  Desktop mine;
  writeText(mine.entryFile(), "[Desktop Entry]\nName=my vaelo\n");
  // Unlike the moved build, an existing hand-written entry is kept byte for byte and reported
  // AlreadyThere.
  EXPECT_EQ(mine.place("/build/a/vaelo"), DesktopPlacement::AlreadyThere);
  EXPECT_EQ(readText(mine.entryFile()), "[Desktop Entry]\nName=my vaelo\n");

  Desktop installed;
  writeText(installed.system[1] / "applications/com.example.vaelo.desktop", "[Desktop Entry]\n");
  // An entry in the second system folder counts as installed elsewhere, and nothing is created
  // under home, not even the folder itself.
  EXPECT_EQ(installed.place("/build/a/vaelo"), DesktopPlacement::InstalledElsewhere);
  EXPECT_FALSE(fs::exists(installed.home));
}

TEST(UserDesktopFiles, ReportsAFolderThatCannotBeWritten) {
  Desktop d;
  // A plain file named icons blocks the icon folders, so placement fails and writes its reason to
  // why.
  writeText(d.home / "icons", "a file where a folder should be");
  std::string why;
  std::string entry = desktopEntry({false, "vaelo", "/"}, "com.example.vaelo", "/b/vaelo");
  EXPECT_EQ(placeUserDesktopFiles(d.home, d.system, "com.example.vaelo", entry, d.icons, &why),
            DesktopPlacement::Failed);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(fs::exists(d.entryFile())) << "no entry may name icons that are not there";
}

TEST(ProgramIcons, CarryEveryHicolorSizeAsPng) {
  int pngs = 0;
  for (const auto& icon : programIcons()) {
    // Size 0 marks the scalable icon, which must be SVG text beginning with an XML declaration;
    // every other icon must be a PNG of exactly its size.
    if (icon.size == 0) {
      EXPECT_EQ(icon.bytes.substr(0, 5), "<?xml");
      continue;
    }
    ++pngs;
    ASSERT_GT(icon.bytes.size(), 24u);
    // Bytes 1 to 3 of the PNG signature spell PNG.
    EXPECT_EQ(icon.bytes.substr(1, 3), "PNG") << icon.size;
    // Width and height from the IHDR chunk.
    auto be32 = [&](std::size_t at) {
      auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(icon.bytes[at + i])); };
      return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    };
    // IHDR data begins at byte 16, after the 8-byte signature, the chunk length and the chunk
    // type, so the width is the big-endian word at 16 and the height the one at 20; a 16-pixel
    // icon holds 00 00 00 10 in both.
    EXPECT_EQ(be32(16), static_cast<unsigned>(icon.size));
    EXPECT_EQ(be32(20), static_cast<unsigned>(icon.size));
  }
  EXPECT_GE(pngs, 6);
  // A size between stock ones gets a stock icon: 100 gives the 128 bytes, and 4000 the 512 bytes.
  EXPECT_EQ(programIconPng(100), programIconPng(128));
  EXPECT_EQ(programIconPng(4000), programIconPng(512));
}
