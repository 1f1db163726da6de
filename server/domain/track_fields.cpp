/*
 * Validates the JSON sub-records of a track and turns each into compact JSON text for storage.
 * Each checker walks one shape and refuses a wrong one through domain::invalid, naming the member.
 * Each rebuilds its output from only the members it knows, so unknown members are dropped.
 * textMember is the shared rule for text members. paletteFor stands apart: it derives default
 * artwork colours from a seed.
 */
#include "domain/track_fields.hpp"

#include "domain/error.hpp"
#include "domain/fields.hpp"
#include "util/util.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vaelo::server {

bool isTrackStatus(std::string_view status) {
  // Exact, case-sensitive match against kStatuses.
  for (const char* s : kStatuses)
    if (status == s) return true;
  return false;
}

namespace {
// Absent and null are treated alike: an error when the member is required, otherwise an empty
// string, so optional members come out as "" rather than missing. Present text must be a string
// within kShortText.
std::string textMember(const nlohmann::json& obj, const char* member, const char* owner, bool required) {
  auto it = obj.find(member);
  if (it == obj.end() || it->is_null()) {
    if (required) domain::invalid(std::string("Each entry of “") + owner + "” needs “" + member + "”.");
    return "";
  }
  if (!it->is_string()) domain::invalid(std::string("“") + owner + "." + member + "” must be a text.");
  checkText(member, it->get_ref<const std::string&>(), kShortText);
  return it->get<std::string>();
}
}  // namespace

std::string creditsJson(const nlohmann::json& value, const char* name) {
  if (!value.is_array()) domain::invalid(std::string("“") + name + "” must be a list.");
  // At most 1000 entries; each must be an object whose name and role are both present text, and
  // only those two members are kept.
  if (value.size() > 1000) domain::invalid(std::string("“") + name + "” has too many entries.");
  auto out = nlohmann::json::array();
  for (const auto& c : value) {
    if (!c.is_object()) domain::invalid(std::string("“") + name + "” must be a list of {name, role}.");
    out.push_back({{"name", textMember(c, "name", name, true)}, {"role", textMember(c, "role", name, true)}});
  }
  return out.dump();
}

std::string splitsJson(const nlohmann::json& value) {
  if (!value.is_array()) domain::invalid("“splits” must be a list.");
  if (value.size() > 500) domain::invalid("“splits” has too many entries.");
  auto out = nlohmann::json::array();
  for (const auto& s : value) {
    if (!s.is_object()) domain::invalid("“splits” must be a list of {side, name, pct}.");
    auto side = textMember(s, "side", "splits", false);
    // A missing, null or empty side defaults to "master".
    if (side.empty()) side = "master";
    if (side != "master" && side != "writer") domain::invalid("“splits.side” must be “master” or “writer”.");
    nlohmann::json split = {{"side", side}, {"name", textMember(s, "name", "splits", false)}};
    // role is written only when non-empty, while name is always written, as "" when absent.
    auto role = textMember(s, "role", "splits", false);
    if (!role.empty()) split["role"] = role;
    auto pct = s.find("pct");
    // A missing or null pct is stored as 0; any other finite number is kept as sent.
    if (pct == s.end() || pct->is_null()) split["pct"] = 0;
    else if (!pct->is_number() || !std::isfinite(pct->get<double>())) domain::invalid("“splits.pct” must be a number.");
    else split["pct"] = *pct;
    out.push_back(std::move(split));
  }
  return out.dump();
}

std::string clearanceJson(const nlohmann::json& value) {
  if (!value.is_object()) domain::invalid("“clearance” must be an object.");
  auto status = textMember(value, "status", "clearance", false);
  // Status is compared untrimmed; a missing or empty status becomes "unset".
  if (status.empty()) status = "unset";
  if (status != "one-stop" && status != "cleared" && status != "pending" && status != "restricted" && status != "unset")
    domain::invalid("“clearance.status” has an unknown value.");
  nlohmann::json out = {{"status", status}};
  for (const char* m : {"masterControl", "pubControl"}) {
    // The two control fields are trimmed and left out when blank.
    auto v = trimJs(textMember(value, m, "clearance", false));
    if (!v.empty()) out[m] = v;
  }
  return out.dump();
}

std::string releaseInfoJson(const nlohmann::json& value) {
  if (!value.is_object()) domain::invalid("“releaseInfo” must be an object.");
  // Only these keys are copied; any other member of the object is dropped, and null values are
  // skipped.
  static const char* kKeys[] = {"distributor", "label", "isrc", "iswc", "upc", "releaseDate", "territory",
                                "primaryGenre", "secondaryGenre", "language", "version", "publisher", "copyright",
                                "phonographic"};
  auto out = nlohmann::json::object();
  for (const char* k : kKeys) {
    auto it = value.find(k);
    if (it == value.end() || it->is_null()) continue;
    if (!it->is_string()) domain::invalid(std::string("“releaseInfo.") + k + "” must be a text.");
    checkText(k, it->get_ref<const std::string&>(), kShortText);
    out[k] = *it;
  }
  return out.dump();
}

std::string artworkJson(const nlohmann::json& value) {
  // Exactly four entries, each a non-empty string within checkText's limit of 64; the list is then
  // stored as sent.
  if (!value.is_array() || value.size() != 4) domain::invalid("“artwork” must be a list of four colours.");
  for (const auto& c : value) {
    if (!c.is_string() || c.get_ref<const std::string&>().empty()) domain::invalid("“artwork” must be a list of four colours.");
    checkText("artwork", c.get_ref<const std::string&>(), 64);
  }
  return value.dump();
}

std::string peaksJson(const nlohmann::json& value) {
  if (!value.is_array()) domain::invalid("“peaks” must be a list of numbers.");
  if (value.size() > 4096) domain::invalid("“peaks” has too many entries.");
  std::string out = "[";
  for (size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number()) domain::invalid("“peaks” must be a list of numbers.");
    double v = value[i].get<double>();
    // Non-finite values become 0 before clamping, so every entry ends up in 0..1.
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, 0.0, 1.0);
    if (i) out.push_back(',');
    char buf[16];
    // Rounding to four decimals happens before formatting, and %.4g then prints at most four
    // significant digits: 0.123456 becomes 1235/10000 and prints "0.1235", 0.00004 rounds to 0 and
    // prints "0", and 1.5 clamps to 1 and prints "1".
    int n = std::snprintf(buf, sizeof buf, "%.4g", std::round(v * 10000) / 10000);
    out.append(buf, static_cast<size_t>(n));
  }
  out.push_back(']');
  return out;
}

std::string paletteFor(std::string_view seed) {
  static const char* kPalettes[8][4] = {
      {"#3a2f5e", "#1c1830", "#5e4b8a", "#2a2348"}, {"#4a3a2a", "#241c14", "#7a5e3a", "#352818"},
      {"#2a4a3a", "#142418", "#3a7a5e", "#183528"}, {"#2a3a4a", "#141c24", "#3a5e7a", "#182835"},
      {"#4a2a3a", "#24141c", "#7a3a5e", "#351828"}, {"#3a3a3a", "#171717", "#5e5e5e", "#262626"},
      {"#1f3a3a", "#0f2424", "#2f6a6a", "#163030"}, {"#46423a", "#2a2620", "#736a55", "#332f29"}};
  auto h = sha256Hex(seed);
  // The first character of the hex digest is read as a lowercase hex digit and taken modulo 8; a
  // digest starting with 'c' gives 12 % 8 = 4, the fifth palette. The same seed always yields the
  // same colours.
  int index = (h[0] >= 'a' ? h[0] - 'a' + 10 : h[0] - '0') % 8;
  nlohmann::json out = nlohmann::json::array();
  for (const char* c : kPalettes[index]) out.push_back(c);
  return out.dump();
}

}  // namespace vaelo::server
