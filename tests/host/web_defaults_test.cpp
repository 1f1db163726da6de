// The decisions behind the web view's defaults: download names and folder, which page may
// use which device, and the storage limits.
#include <gtest/gtest.h>

#include "app/download_names.h"
#include "app/permission_rule.h"
#include "app/storage_limits.h"

using namespace vaelo::host;

// Folder parts split on either slash, control characters, leading dots and spaces, and trailing
// dots and spaces are dropped; nothing left becomes "download", while non-ASCII text stays. Names
// are cut to 255 bytes from the stem: 300 a's plus ".flac" keep 250 a's, so 250 + 5 = 255.
TEST(DownloadNames, KeepsOnlyAPlainVisibleFileName) {
  struct Case {
    std::string suggested, saved;
  };
  const std::string longStem(300, 'a');
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // "é" × 200 = 400 bytes
  for (const Case& c : std::vector<Case>{
           {"catalog-distributor.csv", "catalog-distributor.csv"},
           {"../../.bashrc", "bashrc"},
           {"C:\\Users\\me\\track.wav", "track.wav"},
           {"a\nb\tc\x7F.txt", "abc.txt"},
           {"...", "download"},
           {"", "download"},
           {"  mix.wav. . ", "mix.wav"},
           {"Sunrise – final “master”.wav", "Sunrise – final “master”.wav"},
           {longStem + ".flac", std::string(250, 'a') + ".flac"},
       })
    EXPECT_EQ(safeDownloadName(c.suggested), c.saved) << c.suggested;

  // ".lrc" takes 4 bytes, leaving 251 for a stem of two-byte sequences; a cut at 251 would end
  // mid-sequence, so the kept stem must end on a whole one.
  std::string cut = safeDownloadName(accents + ".lrc");
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with("\xC3\xA9.lrc")) << "a UTF-8 sequence was split";
}

// A number above 0 goes in as " (n)" before the extension, and 0 returns the name as given.
// .tar.gz stays whole in either case, a name without a dot gets the number at the end, and a
// dotted part containing spaces, as in "02.Arena mix 2024", is not taken as an extension.
TEST(DownloadNames, NumbersGoBeforeTheExtension) {
  struct Case {
    const char* name;
    unsigned n;
    const char* tried;
  };
  for (const Case& c : std::vector<Case>{
           {"catalog-distributor.csv", 0, "catalog-distributor.csv"},
           {"catalog-distributor.csv", 1, "catalog-distributor (1).csv"},
           {"catalog-distributor.csv", 12, "catalog-distributor (12).csv"},
           {"stems.tar.gz", 2, "stems (2).tar.gz"},
           {"STEMS.TAR.GZ", 1, "STEMS (1).TAR.GZ"},
           {"notes", 1, "notes (1)"},
           {"v1.2 master.wav", 1, "v1.2 master (1).wav"},
           {"Live at the 02.Arena mix 2024", 1, "Live at the 02.Arena mix 2024 (1)"},
       })
    EXPECT_EQ(numberedDownloadName(c.name, c.n), c.tried) << c.name << " #" << c.n;

  // 251 + 4 = 255 bytes already; adding " (3)" would make 259, so four bytes come off the stem and
  // the result stays at 255.
  std::string full = std::string(251, 'a') + ".wav";
  std::string numbered = numberedDownloadName(full, 3);
  EXPECT_EQ(numbered.size(), 255u);
  EXPECT_TRUE(numbered.ends_with("a (3).wav"));
}

// A configured absolute folder is used as is; none, the home folder itself with or without a
// trailing slash, or a relative path all fall back to Downloads under home.
TEST(DownloadNames, FolderIsTheConfiguredOneElseDownloadsInHome) {
  const std::filesystem::path home = "/home/ana";
  EXPECT_EQ(chooseDownloadFolder("/media/data/Incoming", home), "/media/data/Incoming");
  EXPECT_EQ(chooseDownloadFolder(std::nullopt, home), "/home/ana/Downloads");
  EXPECT_EQ(chooseDownloadFolder("/home/ana", home), "/home/ana/Downloads");
  EXPECT_EQ(chooseDownloadFolder("/home/ana/", home), "/home/ana/Downloads");
  EXPECT_EQ(chooseDownloadFolder("Downloads", home), "/home/ana/Downloads");
}

TEST(PermissionRule, OnlyTheProgramsOwnPageGetsTheMicrophone) {
  const char* program = "http://localhost:1430";
  struct Case {
    PermissionKind kind;
    const char* origin;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {PermissionKind::Microphone, "http://localhost:1430", true},
           {PermissionKind::DeviceList, "http://localhost:1430", true},
           {PermissionKind::Camera, "http://localhost:1430", false},
           {PermissionKind::Screen, "http://localhost:1430", false},
           {PermissionKind::Geolocation, "http://localhost:1430", false},
           {PermissionKind::Notifications, "http://localhost:1430", false},
           {PermissionKind::Clipboard, "http://localhost:1430", false},
           {PermissionKind::Other, "http://localhost:1430", false},
           {PermissionKind::Microphone, "http://localhost:8787", false},
           {PermissionKind::Microphone, "http://127.0.0.1:1430", false},
           {PermissionKind::Microphone, "https://localhost:1430", false},
           {PermissionKind::Microphone, "https://vaelo.example", false},
           {PermissionKind::Microphone, "", false},
       })
    EXPECT_EQ(allowPermission(c.kind, c.origin, program), c.allowed)
        << static_cast<int>(c.kind) << " from " << c.origin;
  // An empty origin is refused even when the program origin is also empty.
  EXPECT_FALSE(allowPermission(PermissionKind::Microphone, "", "")) << "no origin is never the program's";
  // What navigator.permissions.query reports follows the same rule.
  EXPECT_TRUE(allowPermission(permissionKindNamed("microphone"), program, program));
  // Every name but microphone maps to a kind that is refused, the empty name included.
  for (const char* name : {"camera", "display-capture", "geolocation", "notifications", "clipboard-read", "midi", ""})
    EXPECT_FALSE(allowPermission(permissionKindNamed(name), program, program)) << name;
}

// library is 80 tracks of 60 × 1000 × 1000 bytes, 4.8e9 bytes in all; on each listed disk the
// origin share must hold it and stay within 0.6 to 0.9, with total at least origin and at most
// 0.9. On 16 GiB, 0.6 already gives about 10.3e9 bytes.
TEST(StorageLimits, EightyFullLengthTracksFitOnEveryRealisticDisk) {
  constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
  const double library = 80.0 * 60 * 1000 * 1000;
  for (std::uint64_t disk : {16 * GiB, 64 * GiB, 256 * GiB, 2048 * GiB}) {
    StorageRatios r = storageRatiosFor(disk);
    EXPECT_GE(r.origin * static_cast<double>(disk), library) << disk / GiB << " GiB";
    EXPECT_GE(r.origin, 0.6);
    EXPECT_LE(r.origin, 0.9);
    EXPECT_GE(r.total, r.origin);
    EXPECT_LE(r.total, 0.9);
  }
  // A small disk gets a larger share, never all of it.
  EXPECT_DOUBLE_EQ(storageRatiosFor(8 * GiB).origin, 0.75);
  // At 2 GiB even the 0.9 share, about 1.93e9 bytes, is below the library size, so that disk is
  // checked only for its ratios.
  EXPECT_DOUBLE_EQ(storageRatiosFor(2 * GiB).origin, 0.9);
  EXPECT_DOUBLE_EQ(storageRatiosFor(8 * GiB).total, 0.8);
  EXPECT_DOUBLE_EQ(storageRatiosFor(2 * GiB).total, 0.9);
  // A zero size still gets shares: 0.6 for origin and 0.8 for total.
  EXPECT_DOUBLE_EQ(storageRatiosFor(0).origin, 0.6);
  EXPECT_DOUBLE_EQ(storageRatiosFor(0).total, 0.8);
}
