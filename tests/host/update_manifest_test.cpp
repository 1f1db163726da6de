// Version order, manifest reading and platform choice of the updater.
#include <gtest/gtest.h>

#include "update/manifest.h"
#include "update/semver.h"
#include "update/update_error.h"

using namespace vaelo::update;

namespace {

// Parses both texts and reduces the result of compare to -1, 0 or 1, so cases check only the order
// and not the size of the difference.
int order(const char* a, const char* b) {
  auto x = SemanticVersion::parse(a), y = SemanticVersion::parse(b);
  EXPECT_TRUE(x && y) << a << " / " << b;
  auto c = compare(*x, *y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Returns the UpdateError text, or "(no error)" when nothing is thrown, so a case that should fail
// gives a readable mismatch; other exception types pass through.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UpdateError& e) {
    return e.what();
  }
  return "(no error)";
}

// Target used in the platform cases below; for it the manifest key "linux-x86_64-app" is chosen
// over "linux-x86_64".
const PlatformTarget kLinux{"linux", "x86_64", "app"};

}  // namespace

// The cases show that numeric parts compare as numbers (0.10.0 > 0.9.9), a prerelease comes before
// its release, numeric identifiers come before alphanumeric ones (alpha.1 < alpha.beta), build
// metadata is ignored, and a leading "v" is accepted.
TEST(SemanticVersion, OrdersByPrecedence) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"0.8.0", "0.8.0", 0},
      {"0.8.1", "0.8.0", 1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"0.9.0-rc.1", "0.8.0", 1},
      {"1.0.0+build.5", "1.0.0+build.9", 0},
      {"v1.2.3", "1.2.3", 0},
      {"1.0.0-beta.99999999999999999999", "1.0.0-beta.100000000000000000000", -1},
  };
  // The last case needs identifiers longer than 64 bits to compare by value, since
  // 99999999999999999999 < 100000000000000000000 while the text compares the other way.
  for (const auto& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SemanticVersion, RejectsMalformedText) {
  // Rejected forms: too few or too many parts, a leading zero in a numeric part or numeric
  // prerelease identifier, an empty prerelease, identifier or build, non-digits, surrounding
  // characters and non-ASCII.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.x.3",
                           "1.2.3 ", "-1.2.3", "1.2.3-é"})
    EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
}

TEST(Rfc3339, AcceptsDateTimesAndRejectsTheRest) {
  // Accepted: fractional seconds, numeric offsets, lowercase t and z, a space in place of T, and a
  // leap second of 60.
  for (const char* ok : {"2024-05-01T12:30:00Z", "2024-05-01T12:30:00.123456Z", "2024-02-29T00:00:00+05:30",
                         "2024-05-01t12:30:00z", "2024-05-01 12:30:00-08:00", "2016-12-31T23:59:60Z"})
    EXPECT_TRUE(isRfc3339(ok)) << ok;
  // The calendar is checked (29 February 2023, 31 April), the hour stops at 23, and a zone is
  // required, with a colon inside any numeric offset.
  for (const char* bad : {"", "2024-05-01", "2024-05-01T12:30Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                          "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:30:00", "2024-05-01T12:30:00.Z",
                          "2024-05-01T12:30:00+0530", "2024-05-01T12:30:00Zjunk", "yesterday"})
    EXPECT_FALSE(isRfc3339(bad)) << bad;
}

// Unknown fields remain reachable through raw, and notes and pubDate are empty when the manifest
// leaves them out.
TEST(Manifest, ReadsFieldsAndKeepsTheRawDocument) {
  auto m = parseManifest(R"({"version":"0.9.0","notes":"feature: Head tracking","pub_date":"2024-05-01T12:00:00Z",
                             "url":"https://example.com/a.tar.gz","signature":"c2ln","extra":[1,2]})");
  EXPECT_EQ(m.versionText, "0.9.0");
  EXPECT_EQ(m.notes, "feature: Head tracking");
  EXPECT_EQ(m.pubDate, "2024-05-01T12:00:00Z");
  EXPECT_EQ(m.raw["extra"], nlohmann::json({1, 2}));
  auto bare = parseManifest(R"({"version":"0.9.0"})");
  EXPECT_FALSE(bare.notes);
  EXPECT_FALSE(bare.pubDate);
}

TEST(Manifest, RejectsWhatIsNotAUsableManifest) {
  struct Case {
    const char *body, *message;
  } cases[] = {
      {"not json", "the updater response is not a JSON object"},
      {"[1]", "the updater response is not a JSON object"},
      {"{}", "the `version` field was not set on the updater response"},
      {R"({"version":9})", "the `version` field of the updater response is not a text"},
      {R"({"version":"nine"})", "the updater response has an invalid version: nine"},
      {R"({"version":"0.9.0","pub_date":"last tuesday"})", "the updater response has an invalid `pub_date`: last tuesday"},
      {R"({"version":"0.9.0","platforms":[]})", "the `platforms` field of the updater response is not an object"},
  };
  // Each body fails on one problem, and the message names the field involved in the service's
  // wording.
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { parseManifest(c.body); }), c.message) << c.body;
}

TEST(Manifest, ChoosesThePlatformEntry) {
  // The entry is looked up with the third part first ("linux-x86_64-app"), then without it
  // ("linux-x86_64").
  auto both = parseManifest(R"({"version":"1.0.0","url":"https://top","signature":"top","platforms":{
      "linux-x86_64":{"url":"https://plain","signature":"plain"},
      "linux-x86_64-app":{"url":"https://app","signature":"app"},
      "darwin-aarch64-app":{"url":"https://mac","signature":"mac"}}})");
  EXPECT_EQ(platformEntry(both, kLinux).url, "https://app");
  EXPECT_EQ(platformEntry(both, {"darwin", "aarch64", "app"}).signature, "mac");

  auto plainOnly = parseManifest(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://plain","signature":"p"}}})");
  EXPECT_EQ(platformEntry(plainOnly, kLinux).url, "https://plain");

  // With no platforms table, the top-level url and signature are used.
  auto top = parseManifest(R"({"version":"1.0.0","url":"https://top","signature":"t"})");
  EXPECT_EQ(platformEntry(top, kLinux).url, "https://top");
  EXPECT_EQ(platformEntry(top, kLinux).signature, "t");
}

// An empty signature counts as not set; when a platforms table has no matching entry, the
// top-level pair is not used, and a missing url is reported before a missing signature.
TEST(Manifest, MissingAddressOrSignatureFailsWithTheServiceWording) {
  const std::string noUrl = "the `url` field was not set on the updater response";
  const std::string noSignature = "the `signature` field was not set on the updater response";
  struct Case {
    const char* body;
    const std::string& message;
  } cases[] = {
      {R"({"version":"1.0.0"})", noUrl},
      {R"({"version":"1.0.0","signature":"s"})", noUrl},
      {R"({"version":"1.0.0","url":"https://top"})", noSignature},
      {R"({"version":"1.0.0","url":"https://top","signature":""})", noSignature},
      // With a platform table the top-level pair is not a fallback.
      {R"({"version":"1.0.0","url":"https://top","signature":"s","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       noUrl},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64-app":{"signature":"s"}}})", noUrl},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64-app":{"url":"https://app"}}})", noSignature},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { platformEntry(parseManifest(c.body), kLinux); }), c.message) << c.body;
}
