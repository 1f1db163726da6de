// The shared case tables run straight against the filter and the Camelot table.
#include "api/media_types.hpp"
#include "domain/camelot.hpp"
#include "domain/filter.hpp"
#include "domain/library.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vaelo::server;

namespace {
// Parses one shared case file from vectorsDir(); a missing or malformed file makes parse throw and
// fails the test.
nlohmann::json readVectors(const std::string& name) {
  std::ifstream in(vaelo::test::vectorsDir() / name);
  return nlohmann::json::parse(in);
}
// A JSON null becomes nullopt; any other value must be a string.
std::optional<std::string> optText(const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<std::string>();
}
}  // namespace

// Loads the shared track records into LibraryRows, then applies each case's filter and compares
// the matching uids, in order, with the expected list.
TEST(FilterVectors, EveryCaseKeepsExactlyTheExpectedTracks) {
  auto vectors = readVectors("library-filter.json");
  ASSERT_TRUE(vectors["about"].is_string());
  LibraryRows library;  // the loader smart vaelos read through, filled from the shared records
  for (const auto& t : vectors["tracks"]) {
    LibraryRows::Row row;
    row.uid = t["id"].get<std::string>();
    row.title = t["title"].get<std::string>();
    row.artistName = t["artistName"].get<std::string>();
    row.status = t["status"].get<std::string>();
    auto& f = row.track;
    for (const auto& id : t["tagIds"]) f.tagIds.push_back(id.get<std::string>());
    f.isExplicit = t["isExplicit"];
    // A null bpm leaves f.bpm unset rather than storing a number.
    if (!t["analysis"]["bpm"].is_null()) f.bpm = t["analysis"]["bpm"].get<double>();
    f.camelot = camelotFor(optText(t["analysis"]["key"]), optText(t["analysis"]["scale"]));
    EXPECT_EQ(f.camelot, optText(t["analysis"]["camelot"])) << t["id"];
    // Records without a clearance leave f.clearance empty.
    if (t.contains("clearance")) f.clearance = t["clearance"]["status"].get<std::string>();
    // id is the row's insertion index, which lets the indices from matching() index rows()
    // directly.
    row.id = static_cast<int64_t>(library.rows().size());
    library.add(std::move(row));
  }
  for (const auto& c : vectors["cases"]) {
    auto filter = LibraryFilter::fromJson(c["filter"]);
    std::vector<std::string> got;
    for (auto index : library.matching(filter)) got.push_back(library.rows()[static_cast<size_t>(index)].uid);
    // Wrapping got in JSON compares it as an ordered array, so a right set in the wrong order
    // fails.
    EXPECT_EQ(nlohmann::json(got), c["expect"]) << c["name"];
  }
}

// A null key or scale is passed as nullopt, and the expected Camelot value may itself be null.
TEST(FilterVectors, CamelotTable) {
  for (const auto& c : readVectors("camelot.json")["cases"]) {
    std::optional<std::string> key, scale;
    if (!c["key"].is_null()) key = c["key"].get<std::string>();
    if (!c["scale"].is_null()) scale = c["scale"].get<std::string>();
    EXPECT_EQ(camelotFor(key, scale), optText(c["camelot"])) << c.dump();
  }
}

// The cases expect Σ and ΟΔΟΣ to lower-case with plain σ, ß to stay unchanged, and İ to expand to
// more than one character.
TEST(FilterVectors, JavaScriptLowerCasing) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ABC", "abc"}, {"ÉTÉ", "été"}, {"İ", "i\xCC\x87"}, {"ΟΔΟΣ", "οδος"}, {"Σ", "σ"}, {"STRAßE", "straße"}};
  for (const auto& c : cases) EXPECT_EQ(jsLowerCase(c.in), c.out) << c.in;
}

TEST(AudioSniffVectors, EveryCaseFindsTheExpectedKind) {
  auto vectors = readVectors("audio-sniff.json");
  ASSERT_FALSE(vectors["cases"].empty());
  for (const auto& c : vectors["cases"]) {
    std::string hex;
    for (char ch : c["hex"].get<std::string>())
      if (ch != ' ') hex += ch;
    std::string bytes;
    // Spaces are removed first, then each two-digit pair becomes one byte, e.g. "0a ff" gives
    // 0x0A, 0xFF; a lone trailing digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // A null expectation means audioKindOf should return an empty kind.
    std::string expected = c["expect"].is_null() ? "" : c["expect"].get<std::string>();
    EXPECT_EQ(std::string(audioKindOf(bytes)), expected) << c["name"];
  }
}
