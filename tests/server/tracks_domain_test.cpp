// The rules of a track edit, run on a real database without the server: what each edit
// writes, the Camelot code that follows the key and scale, and the edits refused.
#include "domain/error.hpp"
#include "domain/members.hpp"
#include "domain/tracks.hpp"
#include "store/migrations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vaelo::server {
namespace {

// Each test gets its own temporary directory, named from the process id and the test name, holding
// a freshly migrated database. One leased connection is held for the whole test. The fixture
// creates a member and a single track in key A, scale minor, with Camelot code 8A, so every edit
// starts from that row.
class TrackEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vaelo-tracks-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier run with the same process id and test name left behind, so the
    // database always starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_.emplace(dir_ / "vaelo.db");
    db_->migrate(allMigrations());
    // The lease lives in an optional so `TearDown` can release it before the database itself.
    // `conn()` dereferences twice: once through the optional, once through the lease.
    lease_.emplace(db_->lease());
    auto& c = conn();
    member_ = createMember(c, "Ada", std::string("ada"), true);
    c.prepare(
         "INSERT INTO tracks (uid, owner_id, title, artist_name, added_at, artwork, musical_key, scale, camelot, "
         "updated_at) VALUES ('trk_1', ?, 'First', 'Ada', '2024-01-01T00:00:00Z', '{}', 'A', 'minor', '8A', "
         "'2024-01-01T00:00:00Z')")
        .bind(member_)
        .run();
    track_ = c.lastInsertRowId();
  }
  void TearDown() override {
    // The order matters: the lease goes back before the database closes, and the files are removed
    // only after both are gone.
    lease_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  Connection& conn() { return **lease_; }
  Scope scope() const { return Scope{member_, std::nullopt}; }
  // Runs the JSON through `Fields` and `readTrackEdit`, then applies it to the fixture's track as
  // the fixture's member. A refusal surfaces as the exception the domain throws.
  void edit(const nlohmann::json& body) { applyTrackEdit(conn(), scope(), track_, readTrackEdit(Fields(body))); }
  // Both a missing row and an SQL NULL come back as `nullopt`. The column name is spliced into the
  // SQL, so callers pass only fixed column names.
  std::optional<std::string> column(const std::string& name) {
    return conn().queryOne<std::optional<std::string>>("SELECT " + name + " FROM tracks WHERE id = ?", track_)
        .value_or(std::nullopt);
  }

  std::filesystem::path dir_;
  std::optional<Database> db_;
  std::optional<Database::Lease> lease_;
  int64_t member_ = 0, track_ = 0;
};

TEST_F(TrackEditTest, WritesWhatIsSentAndKeepsTheRest) {
  // Only sent fields change. The title is trimmed to "Second", a blank version label becomes NULL,
  // and a null credits value is stored as an empty JSON array. The key, artist and Camelot code
  // keep their inserted values, while `updated_at` moves.
  edit({{"title", "  Second  "}, {"status", "mix"}, {"versionLabel", " "}, {"credits", nullptr}});
  EXPECT_EQ(column("title"), "Second");
  EXPECT_EQ(column("status"), "mix");
  EXPECT_EQ(column("version_label"), std::nullopt);  // blank clears
  EXPECT_EQ(column("credits"), "[]");
  EXPECT_EQ(column("artist_name"), "Ada");
  EXPECT_EQ(column("musical_key"), "A");
  EXPECT_EQ(column("camelot"), "8A");
  EXPECT_NE(column("updated_at"), "2024-01-01T00:00:00Z");
}

TEST_F(TrackEditTest, TheCamelotCodeFollowsTheKeyAndScaleTheTrackWillHold) {
  struct Case {
    nlohmann::json body;
    std::optional<std::string> key, scale, camelot;
  };
  // The cases run in order on the same row, so each one starts where the previous left it. After
  // the third case the track is Db minor (12A). The fourth clears the key, which leaves the scale
  // minor and the code NULL. The title-only edit then keeps both as they are.
  const Case cases[] = {
      {{{"scale", "major"}}, "A", "major", "11B"},                   // scale alone pairs with the stored key
      {{{"key", "C"}}, "C", "major", "8B"},                          // key alone pairs with the stored scale
      {{{"key", "Db"}, {"scale", "minor"}}, "Db", "minor", "12A"},   // both at once
      {{{"key", nullptr}}, std::nullopt, "minor", std::nullopt},      // no key, no code
      {{{"title", "Only a title"}}, std::nullopt, "minor", std::nullopt},  // untouched
  };
  for (const auto& c : cases) {
    edit(c.body);
    EXPECT_EQ(column("musical_key"), c.key) << c.body.dump();
    EXPECT_EQ(column("scale"), c.scale) << c.body.dump();
    EXPECT_EQ(column("camelot"), c.camelot) << c.body.dump();
  }
}

// Every case must throw a `domain::Error` of kind Invalid with exactly the given message. An
// accepted edit is reported through `ADD_FAILURE` so the remaining cases still run.
TEST_F(TrackEditTest, RefusesWrongValuesAndWritesNothing) {
  const std::pair<nlohmann::json, const char*> cases[] = {
      {{{"title", "   "}}, "A track needs a title."},
      {{{"status", "final"}}, "“status” has an unknown value."},
      {{{"bpm", 1000}}, "“bpm” must be between 0 and 999."},
      {{{"energy", -0.1}}, "“energy” must be between 0 and 1."},
      {{{"key", "H"}}, "“key” must be a note name such as “C#” or “Eb”."},
      {{{"scale", "dorian"}}, "“scale” must be “major” or “minor”."},
      {{{"analysisStatus", "later"}}, "“analysisStatus” must be “pending”, “running”, “done” or “failed”."},
      {{{"tagIds", {"tag_unknown"}}}, "Unknown tag “tag_unknown”."},
      {{{"title", 3}}, "“title” must be a text."},
  };
  for (const auto& [body, message] : cases) {
    try {
      edit(body);
      ADD_FAILURE() << body.dump() << " was accepted";
    } catch (const domain::Error& e) {
      EXPECT_EQ(e.kind(), domain::ErrorKind::Invalid) << body.dump();
      EXPECT_STREQ(e.what(), message);
    }
  }
  // Title and timestamp still hold their inserted values, so none of the refused edits wrote
  // anything, not even a partial change.
  EXPECT_EQ(column("title"), "First");
  EXPECT_EQ(column("updated_at"), "2024-01-01T00:00:00Z");
}

TEST_F(TrackEditTest, BulkEditsOnlyTheScopesTracksOnceEach) {
  // A second member owns `trk_2`, inserted without a status so it takes the column's default. That
  // default is what the last check reads back.
  auto other = createMember(conn(), "Bo", std::string("bo"), true);
  conn()
      .prepare(
          "INSERT INTO tracks (uid, owner_id, title, added_at, artwork, updated_at) VALUES ('trk_2', ?, 'Theirs', "
          "'2024-01-01T00:00:00Z', '{}', '2024-01-01T00:00:00Z')")
      .bind(other)
      .run();
  nlohmann::json body = {{"ids", {"trk_1", "trk_1", "trk_2", "trk_none"}},
                         {"status", "master"},
                         {"artistName", " "},
                         {"addCredits", {{{"name", "Cy"}, {"role", "Mix"}}}}};
  // The id list repeats `trk_1`, names another member's track and names one that does not exist.
  // The result of 1 shows the duplicate counted once and the other two skipped.
  EXPECT_EQ(applyBulkTrackEdit(conn(), scope(), readBulkTrackEdit(Fields(body))), 1);
  EXPECT_EQ(column("status"), "master");
  EXPECT_EQ(column("artist_name"), "Ada");  // a blank artist keeps the name
  // The added credit lands as the whole credits array because the inserted track had none.
  EXPECT_EQ(column("credits"), R"([{"name":"Cy","role":"Mix"}])");
  // The other member's track keeps its default status, so the bulk edit stayed inside the scope.
  EXPECT_EQ(conn().queryOne<std::string>("SELECT status FROM tracks WHERE uid = 'trk_2'"), "demo");
}

}  // namespace
}  // namespace vaelo::server
