#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::host {

// One window's remembered geometry and mode. Size is the inner size in device pixels;
// size and position are those of the normal (not maximized, not full-screen) window, so
// leaving either mode returns to them.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// Keyed by window label.
using WindowStates = std::map<std::string, WindowState, std::less<>>;

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// Reads the file's text. Malformed JSON means no remembered state at all; an entry whose
// fields are missing or of the wrong type or range is skipped, the others kept.
WindowStates parseWindowStates(std::string_view text);
// Fields in the fixed order width, height, x, y, prev_x, prev_y, maximized, visible,
// decorated, fullscreen.
std::string serializeWindowStates(const WindowStates& states);

WindowStates loadWindowStates(const std::filesystem::path& file);
// Written to a temporary file and renamed over the old one, so a crash never leaves half
// a file. Returns false when the folder or file cannot be written.
bool saveWindowStates(const std::filesystem::path& file, const WindowStates& states);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What to apply to a new window, all in logical pixels.
struct RestorePlan {
  int width = 0;
  int height = 0;
  std::optional<std::pair<int, int>> position;  // absent when off every attached monitor
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  // `visible` is never applied: the program's only window hidden would be unreachable.
};

// Converts device pixels to logical ones by `scale`, keeps the size at least the minimum,
// and keeps the position only when enough of the window lies on an attached monitor
// (monitor rectangles in logical pixels).
RestorePlan planRestore(const WindowState& state, double scale, const std::vector<Rect>& monitors, int minWidth,
                        int minHeight);

// Keeps a window's state current from the window system's notifications.
class WindowStateTracker {
 public:
  explicit WindowStateTracker(WindowState initial) : state_(initial) {}

  const WindowState& state() const { return state_; }
  bool inNormalMode() const { return !state_.maximized && !state_.fullscreen; }

  // Each returns true when the remembered state changed. Size and position only count in
  // normal mode, so the geometry from before maximizing or full screen is kept.
  bool resized(std::uint32_t deviceWidth, std::uint32_t deviceHeight);
  bool moved(std::int32_t x, std::int32_t y);
  bool modeChanged(bool maximized, bool fullscreen);
  bool decorationChanged(bool decorated);
  bool visibilityChanged(bool visible);

 private:
  WindowState state_;
};

}  // namespace vaelo::host
