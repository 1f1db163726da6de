/*
 * Turns a filter record into a LibraryFilter and tests tracks against it. fromJson reads each
 * known rule through Fields, keeps a typed copy for matching, and writes the same value into a
 * normalised record that holds only the rules that were given. matches then applies every active
 * rule to one FilterTrack, and all of them must pass. Text comparison goes through jsLowerCase,
 * which takes a byte-wise path for ASCII and ICU otherwise.
 */
#include "domain/filter.hpp"

#include "domain/error.hpp"
#include "domain/fields.hpp"

#include <unicode/ustring.h>

#include <algorithm>

namespace vaelo::server {

std::string jsLowerCase(std::string_view utf8) {
  // Pure ASCII needs only A–Z mapped, so the common case skips both ICU conversions.
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(utf8);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // ICU's root-locale lower-casing is what JavaScript engines use for toLowerCase.
  UErrorCode status = U_ZERO_ERROR;
  int32_t wideLength = 0;
  // With no buffer, this call only measures and reports the UTF-16 length needed; the overflow
  // status it leaves is reset before the real conversion.
  u_strFromUTF8(nullptr, 0, &wideLength, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string wide(static_cast<size_t>(wideLength), u'\0');
  u_strFromUTF8(wide.data(), wideLength, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  // Any failed step returns the input as it came rather than a partial result.
  if (U_FAILURE(status)) return std::string(utf8);
  // Lower-casing can lengthen text, so the buffer gets three units per input unit plus slack. If
  // the result still does not fit, U_FAILURE is set and the input comes back unchanged.
  std::u16string lower(wide.size() * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  int32_t lowerLength = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), wideLength, "",
                                     &status);
  if (U_FAILURE(status)) return std::string(utf8);
  int32_t outLength = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &outLength, lower.data(), lowerLength, &status);
  std::string out(static_cast<size_t>(outLength), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), outLength, nullptr, lower.data(), lowerLength, &status);
  if (U_FAILURE(status)) return std::string(utf8);
  return out;
}

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

LibraryFilter LibraryFilter::fromJson(const nlohmann::json& rules) {
  if (!rules.is_object()) domain::invalid("The rules must be a filter object.");
  Fields f(rules, true);  // a rule given as null is no rule
  LibraryFilter filter;
  auto& n = filter.normalized_;
  n = nlohmann::json::object();
  // The record keeps the query as sent; only the matching copy is trimmed and lower-cased, so a
  // query of spaces alone is recorded but matches everything.
  if (auto q = f.text("query", 1000)) {
    n["query"] = *q;
    filter.query_ = jsLowerCase(trimJs(*q));
  }
  if (auto tags = f.textList("tagIds", 500)) {
    filter.tagIds_ = *tags;
    n["tagIds"] = *tags;
  }
  if (auto mode = f.text("tagMode", 10)) {
    if (*mode != "and" && *mode != "or") domain::invalid("“tagMode” must be “and” or “or”.");
    filter.anyTag_ = *mode == "or";
    n["tagMode"] = *mode;
  }
  if (auto statuses = f.textList("statuses", 20)) {
    filter.statuses_ = *statuses;
    n["statuses"] = *statuses;
  }
  // Null or absent leaves the rule out; false is recorded but filters nothing.
  if (const auto* e = f.value("explicit"); e && !e->is_null()) {
    if (!e->is_boolean()) domain::invalid("“explicit” must be true or false.");
    filter.explicitOnly_ = e->get<bool>();
    n["explicit"] = filter.explicitOnly_;
  }
  // The outer optional is presence and the inner one is null; only an actual number sets a bound.
  if (auto v = f.nullableNumber("bpmMin"); v && *v) {
    filter.bpmMin_ = **v;
    n["bpmMin"] = **v;
  }
  if (auto v = f.nullableNumber("bpmMax"); v && *v) {
    filter.bpmMax_ = **v;
    n["bpmMax"] = **v;
  }
  if (auto codes = f.textList("camelot", 24)) {
    filter.camelot_ = *codes;
    n["camelot"] = *codes;
  }
  if (auto clearances = f.textList("clearances", 10)) {
    filter.clearances_ = *clearances;
    n["clearances"] = *clearances;
  }
  return filter;
}

// Every active rule must hold; an empty list or unset bound imposes nothing. Example: tagIds [a,
// b] and a track tagged [a] passes under "or" and fails under "and".
bool LibraryFilter::matches(const FilterTrack& t) const {
  if (!tagIds_.empty()) {
    auto has = [&](const std::string& id) { return contains(t.tagIds, id); };
    bool ok = anyTag_ ? std::any_of(tagIds_.begin(), tagIds_.end(), has) : std::all_of(tagIds_.begin(), tagIds_.end(), has);
    if (!ok) return false;
  }
  if (!statuses_.empty() && !contains(statuses_, t.status)) return false;
  if (explicitOnly_ && !t.isExplicit) return false;
  // Bounds are inclusive, and a track with no BPM fails as soon as either bound is set; likewise a
  // track without a Camelot code fails whenever codes are listed.
  if (bpmMin_ && (!t.bpm || *t.bpm < *bpmMin_)) return false;
  if (bpmMax_ && (!t.bpm || *t.bpm > *bpmMax_)) return false;
  if (!camelot_.empty() && (!t.camelot || !contains(camelot_, *t.camelot))) return false;
  if (!clearances_.empty() && !contains(clearances_, t.clearance)) return false;
  // Last: lower-casing two texts per track costs more than every other test together, and a
  // conversation's smart vaelos run this over the whole library each.
  if (!query_.empty()) {
    // A substring of the lower-cased title or artist is enough: the query "björk" matches the
    // artist "BJÖRK".
    if (jsLowerCase(t.title).find(query_) == std::string::npos &&
        jsLowerCase(t.artistName).find(query_) == std::string::npos)
      return false;
  }
  return true;
}

}  // namespace vaelo::server
