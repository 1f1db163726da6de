/*
 * Reads and applies edits to library tracks. readTrackEdit turns a request body into a TrackEdit,
 * checking every member before anything is stored. applyTrackEdit then resolves tag ids and the
 * Camelot code and writes all fields in one UPDATE, whose CASE pairs keep each absent field. The
 * bulk pair works the same way over many uids, reading each track first so that tags and credits
 * merge with what it already holds.
 */
#include "domain/tracks.hpp"

#include "domain/camelot.hpp"
#include "domain/error.hpp"
#include "domain/tags.hpp"
#include "domain/track_fields.hpp"
#include "util/util.hpp"

#include <algorithm>
#include <set>

namespace vaelo::server {

namespace {

template <class T>
std::optional<std::optional<std::string>> nullableJson(const nlohmann::json* v, T normalise) {
  if (!v) return std::nullopt;
  if (v->is_null()) return std::optional<std::string>();
  return std::optional<std::string>(normalise(*v));
}

}  // namespace

TrackEdit readTrackEdit(const Fields& f) {
  TrackEdit e;
  if (auto v = f.text("title", 300)) {
    // The title is trimmed and must not end up empty; artistName below is trimmed but may be
    // blank.
    e.title = trimJs(*v);
    if (e.title->empty()) domain::invalid("A track needs a title.");
  }
  if (auto v = f.text("artistName", 300)) e.artistName = trimJs(*v);
  if (auto v = f.text("status", 20)) {
    if (!isTrackStatus(*v)) domain::invalid("“status” has an unknown value.");
    e.status = *v;
  }
  if (auto v = f.nullableText("versionLabel", 100)) {
    std::optional<std::string> label;
    // A null label and a whitespace-only label both clear the column.
    if (*v && !trimJs(**v).empty()) label = trimJs(**v);
    e.versionLabel = label;
  }
  e.isExplicit = f.boolean("isExplicit");
  e.tagIds = f.textList("tagIds", 500);
  if (auto* v = f.value("artwork")) e.artwork = artworkJson(*v);
  // Null credits or splits store an empty list "[]" rather than NULL, unlike clearance and
  // releaseInfo below.
  if (auto* v = f.value("credits")) e.credits = v->is_null() ? std::string("[]") : creditsJson(*v);
  if (auto* v = f.value("splits")) e.splits = v->is_null() ? std::string("[]") : splitsJson(*v);
  e.clearance = nullableJson(f.value("clearance"), [](const nlohmann::json& j) { return clearanceJson(j); });
  e.releaseInfo = nullableJson(f.value("releaseInfo"), [](const nlohmann::json& j) { return releaseInfoJson(j); });
  if (auto v = f.nullableNumber("bpm")) {
    // The range is inclusive, so 0 and 999 both pass; null clears the tempo.
    if (*v && (**v < 0 || **v > 999)) domain::invalid("“bpm” must be between 0 and 999.");
    e.bpm = *v;
  }
  if (auto v = f.nullableNumber("energy")) {
    if (*v && (**v < 0 || **v > 1)) domain::invalid("“energy” must be between 0 and 1.");
    e.energy = *v;
  }
  if (auto v = f.nullableText("key", 8)) {
    if (*v && !isKnownKey(**v)) domain::invalid("“key” must be a note name such as “C#” or “Eb”.");
    e.key = *v;
  }
  if (auto v = f.nullableText("scale", 8)) {
    if (*v && **v != "major" && **v != "minor") domain::invalid("“scale” must be “major” or “minor”.");
    e.scale = *v;
  }
  if (auto v = f.text("analysisStatus", 10)) {
    if (*v != "pending" && *v != "running" && *v != "done" && *v != "failed")
      domain::invalid("“analysisStatus” must be “pending”, “running”, “done” or “failed”.");
    e.analysisStatus = *v;
  }
  return e;
}

// Scope is used only to check tag ids; the UPDATE matches the row by id alone, so trackId must
// already be a row of the scope. In the statement each column takes a (given, value) pair in
// column order, so a new column needs both its SQL line and its pair. value_or(std::nullopt)
// flattens a nested optional so that a clear binds NULL while its flag still marks it given.
// updated_at is set on every call.
void applyTrackEdit(Connection& db, const Scope& scope, int64_t trackId, const TrackEdit& e) {
  std::optional<std::string> tagIds;
  // Unknown tags are refused before any write, and the list stored is the deduplicated one rather
  // than the one sent.
  if (e.tagIds) tagIds = nlohmann::json(checkedTagIds(db, scope, *e.tagIds)).dump();
  // The Camelot code follows the key and scale the track will hold, so it is known before
  // the one write; a key sent alone pairs with the scale already stored, and so on.
  bool keyChanged = e.key || e.scale;
  std::optional<std::string> camelot;
  if (keyChanged) {
    auto& st = db.prepare("SELECT musical_key, scale FROM tracks WHERE id = ?");
    st.bind(trackId);
    std::optional<std::string> key, scale;
    // A missing row leaves the stored key and scale empty, so camelotFor gets only what the edit
    // supplies.
    if (st.step()) {
      key = st.optText(0);
      scale = st.optText(1);
    }
    st.reset();
    // If the stored key is "A" with scale "minor" and the edit sends only scale "major", the code
    // is computed from ("A", "major"); a key sent as null passes an empty key.
    if (e.key) key = *e.key;
    if (e.scale) scale = *e.scale;
    camelot = camelotFor(key, scale);
  }
  // Each field is (given?, value): one statement, prepared once, whatever the edit holds.
  db.prepare(
        "UPDATE tracks SET "
        "title = CASE WHEN ? THEN ? ELSE title END, "
        "artist_name = CASE WHEN ? THEN ? ELSE artist_name END, "
        "status = CASE WHEN ? THEN ? ELSE status END, "
        "version_label = CASE WHEN ? THEN ? ELSE version_label END, "
        "is_explicit = CASE WHEN ? THEN ? ELSE is_explicit END, "
        "tag_ids = CASE WHEN ? THEN ? ELSE tag_ids END, "
        "artwork = CASE WHEN ? THEN ? ELSE artwork END, "
        "credits = CASE WHEN ? THEN ? ELSE credits END, "
        "splits = CASE WHEN ? THEN ? ELSE splits END, "
        "clearance = CASE WHEN ? THEN ? ELSE clearance END, "
        "release_info = CASE WHEN ? THEN ? ELSE release_info END, "
        "bpm = CASE WHEN ? THEN ? ELSE bpm END, "
        "energy = CASE WHEN ? THEN ? ELSE energy END, "
        "musical_key = CASE WHEN ? THEN ? ELSE musical_key END, "
        "scale = CASE WHEN ? THEN ? ELSE scale END, "
        "camelot = CASE WHEN ? THEN ? ELSE camelot END, "
        "analysis_status = CASE WHEN ? THEN ? ELSE analysis_status END, "
        "updated_at = ? WHERE id = ?")
      .bind(e.title.has_value(), e.title, e.artistName.has_value(), e.artistName, e.status.has_value(), e.status,
            e.versionLabel.has_value(), e.versionLabel.value_or(std::nullopt), e.isExplicit.has_value(),
            e.isExplicit, tagIds.has_value(), tagIds, e.artwork.has_value(), e.artwork, e.credits.has_value(),
            e.credits, e.splits.has_value(), e.splits, e.clearance.has_value(), e.clearance.value_or(std::nullopt),
            e.releaseInfo.has_value(), e.releaseInfo.value_or(std::nullopt), e.bpm.has_value(),
            e.bpm.value_or(std::nullopt), e.energy.has_value(), e.energy.value_or(std::nullopt), e.key.has_value(),
            e.key.value_or(std::nullopt), e.scale.has_value(), e.scale.value_or(std::nullopt), keyChanged, camelot,
            e.analysisStatus.has_value(), e.analysisStatus, nowIso(), trackId)
      .run();
}

BulkTrackEdit readBulkTrackEdit(const Fields& f) {
  BulkTrackEdit e;
  // Only shapes are checked here; unknown tags and uids outside the scope are dealt with when the
  // edit is applied.
  auto ids = f.textList("ids", 50000);
  if (!ids) domain::invalid("“ids” is required.");
  e.ids = std::move(*ids);
  e.status = f.text("status", 20);
  if (e.status && !isTrackStatus(*e.status)) domain::invalid("“status” has an unknown value.");
  // artistName is kept untrimmed here; applyBulkTrackEdit trims it and treats a blank one as
  // absent.
  e.artistName = f.text("artistName", 300);
  // Credits are checked and normalised through creditsJson, then parsed back so they can be
  // appended entry by entry.
  if (auto* v = f.value("addCredits")) e.addCredits = nlohmann::json::parse(creditsJson(*v, "addCredits"));
  e.addTagIds = f.textList("addTagIds", 500).value_or(std::vector<std::string>{});
  e.removeTagIds = f.textList("removeTagIds", 500).value_or(std::vector<std::string>{});
  return e;
}

int applyBulkTrackEdit(Connection& db, const Scope& scope, const BulkTrackEdit& e) {
  // Tags to add are checked once, before any track is touched; tags to remove are not looked up,
  // so removing an unknown id does nothing.
  auto addTags = checkedTagIds(db, scope, e.addTagIds);
  const auto& removeTags = e.removeTagIds;
  std::optional<std::string> artist;
  if (e.artistName && !trimJs(*e.artistName).empty()) artist = trimJs(*e.artistName);
  int count = 0;
  std::set<std::string> seen;
  for (const auto& uid : e.ids) {
    // A uid listed twice is applied once and counted once.
    if (!seen.insert(uid).second) continue;
    auto& st = db.prepare("SELECT id, tag_ids, credits FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL);
    st.bind(uid, scope);
    if (!st.step()) continue;  // not the member's: skipped, as if absent
    auto id = st.i64(0);
    // Parsing is done without exceptions, so unreadable stored JSON becomes a value that is not an
    // array; tags then start from empty and credits from a new list.
    auto tags = nlohmann::json::parse(st.view(1), nullptr, false);
    auto credits = nlohmann::json::parse(st.isNull(2) ? std::string_view("[]") : st.view(2), nullptr, false);
    st.reset();
    std::optional<std::string> tagIds, creditList;
    if (!addTags.empty() || !removeTags.empty()) {
      std::vector<std::string> list;
      if (tags.is_array())
        for (auto& t : tags)
          if (t.is_string()) list.push_back(t);
      for (const auto& t : addTags)
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
      // Removal runs after addition, so an id in both lists ends up absent: stored ["a","b"], add
      // ["c"] and remove ["b","c"] give ["a"].
      std::erase_if(list, [&](const std::string& t) {
        return std::find(removeTags.begin(), removeTags.end(), t) != removeTags.end();
      });
      tagIds = nlohmann::json(list).dump();
    }
    if (e.addCredits && !e.addCredits->empty()) {
      if (!credits.is_array()) credits = nlohmann::json::array();
      // Credits are appended without checking for duplicates already on the track.
      for (auto& c : *e.addCredits) credits.push_back(c);
      creditList = credits.dump();
    }
    // A null binding keeps its column through COALESCE, so only the changes this edit carries are
    // written.
    db.prepare(
          "UPDATE tracks SET tag_ids = COALESCE(?, tag_ids), status = COALESCE(?, status), "
          "artist_name = COALESCE(?, artist_name), credits = COALESCE(?, credits), updated_at = ? WHERE id = ?")
        .bind(tagIds, e.status, artist, creditList, nowIso(), id)
        .run();
    // Every matched track counts, even when the edit changes nothing but updated_at.
    ++count;
  }
  return count;
}

}  // namespace vaelo::server
