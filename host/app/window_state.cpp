/*
 * Stores each labelled window's geometry and mode as a JSON object keyed by label, and reads it
 * back while skipping invalid entries. A saved state is turned into a restore plan that fits the
 * current monitors. WindowStateTracker holds the live state, and each of its event methods returns
 * true only when something changed, which tells the caller there is something new to save. Size
 * and position are recorded only while inNormalMode holds, so maximized or full-screen geometry
 * never replaces the normal geometry.
 */
#include "app/window_state.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace vaelo::host {
namespace {

// Reads an integer field into T only if it fits. An unsigned JSON number is checked against T's
// maximum and a signed one against both bounds, so -1 for a uint32_t width fails. Floats and
// strings fail too.
template <typename T>
bool readInteger(const nlohmann::json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return false;
  out = static_cast<T>(v);
  return true;
}

bool readBool(const nlohmann::json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// All ten fields must be present with the right type; one bad field drops the whole entry instead
// of filling defaults.
std::optional<WindowState> readState(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  WindowState s;
  bool ok = readInteger(v, "width", s.width) && readInteger(v, "height", s.height) && readInteger(v, "x", s.x) &&
            readInteger(v, "y", s.y) && readInteger(v, "prev_x", s.prev_x) &&
            readInteger(v, "prev_y", s.prev_y) && readBool(v, "maximized", s.maximized) &&
            readBool(v, "visible", s.visible) && readBool(v, "decorated", s.decorated) &&
            readBool(v, "fullscreen", s.fullscreen);
  if (!ok) return std::nullopt;
  return s;
}

// Length of the shared part of two half-open ranges, 0 when they are apart: [0,100) and [80,200)
// give 20.
int overlap(int a0, int a1, int b0, int b1) { return std::max(0, std::min(a1, b1) - std::max(a0, b0)); }

}  // namespace

WindowStates parseWindowStates(std::string_view text) {
  WindowStates states;
  // Parses without exceptions: bad JSON or a non-object root gives an empty map, and bad entries
  // are skipped one by one.
  auto root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return states;
  for (const auto& [label, value] : root.items()) {
    if (auto s = readState(value)) states.emplace(label, *s);
  }
  return states;
}

std::string serializeWindowStates(const WindowStates& states) {
  // ordered_json keeps each entry's fields in the written order instead of sorting them.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, s] : states) {
    nlohmann::ordered_json entry;
    entry["width"] = s.width;
    entry["height"] = s.height;
    entry["x"] = s.x;
    entry["y"] = s.y;
    entry["prev_x"] = s.prev_x;
    entry["prev_y"] = s.prev_y;
    entry["maximized"] = s.maximized;
    entry["visible"] = s.visible;
    entry["decorated"] = s.decorated;
    entry["fullscreen"] = s.fullscreen;
    root[label] = std::move(entry);
  }
  return root.dump();
}

WindowStates loadWindowStates(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file gives no states.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseWindowStates(text.str());
}

bool saveWindowStates(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code ec;
  // A failure here is not reported directly; opening the temporary file then fails instead.
  std::filesystem::create_directories(file.parent_path(), ec);
  auto temp = file;
  temp += ".tmp";
  {
    // The text goes to a ".tmp" file beside the target, and the rename replaces the old file only
    // after all of it was written.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << serializeWindowStates(states);
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

RestorePlan planRestore(const WindowState& state, double scale, const std::vector<Rect>& monitors, int minWidth,
                        int minHeight) {
  // Zero, negative, NaN and infinite scales fall back to 1; the negated comparison also catches
  // NaN.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  RestorePlan plan;
  // Saved sizes are divided by the scale, so a 2560-wide state at scale 2 restores 1280 wide,
  // never below the minimum.
  plan.width = std::max(minWidth, static_cast<int>(std::lround(state.width / scale)));
  plan.height = std::max(minHeight, static_cast<int>(std::lround(state.height / scale)));
  plan.maximized = state.maximized;
  plan.fullscreen = state.fullscreen;
  plan.decorated = state.decorated;

  int x = static_cast<int>(std::lround(state.x / scale));
  int y = static_cast<int>(std::lround(state.y / scale));
  // Enough of the window must lie on one monitor that it can be seen and grabbed.
  constexpr int kReachable = 64;
  for (const auto& m : monitors) {
    int w = overlap(x, x + plan.width, m.x, m.x + m.width);
    int h = overlap(y, y + plan.height, m.y, m.y + m.height);
    // The window needs 64 pixels across and down on one monitor (or its whole size if smaller),
    // and its top may sit at most 32 above that monitor. If no monitor passes, position stays
    // empty.
    if (w >= std::min(kReachable, plan.width) && h >= std::min(kReachable, plan.height) && y >= m.y - kReachable / 2) {
      plan.position = std::make_pair(x, y);
      break;
    }
  }
  return plan;
}

bool WindowStateTracker::resized(std::uint32_t w, std::uint32_t h) {
  // Ignored outside normal mode so a maximized size never replaces the normal one; true only for a
  // real change.
  if (!inNormalMode() || (state_.width == w && state_.height == h)) return false;
  state_.width = w;
  state_.height = h;
  return true;
}

bool WindowStateTracker::moved(std::int32_t x, std::int32_t y) {
  if (!inNormalMode() || (state_.x == x && state_.y == y)) return false;
  // The position before the move is kept in prev_x and prev_y.
  state_.prev_x = state_.x;
  state_.prev_y = state_.y;
  state_.x = x;
  state_.y = y;
  return true;
}

// Recorded in any mode; a change in either flag counts.
bool WindowStateTracker::modeChanged(bool maximized, bool fullscreen) {
  if (state_.maximized == maximized && state_.fullscreen == fullscreen) return false;
  state_.maximized = maximized;
  state_.fullscreen = fullscreen;
  return true;
}

bool WindowStateTracker::decorationChanged(bool decorated) {
  if (state_.decorated == decorated) return false;
  state_.decorated = decorated;
  return true;
}

bool WindowStateTracker::visibilityChanged(bool visible) {
  if (state_.visible == visible) return false;
  state_.visible = visible;
  return true;
}

}  // namespace vaelo::host
