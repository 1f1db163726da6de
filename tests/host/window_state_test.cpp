// The remembered window state: its file, the restore decision and the tracking rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/window_state.h"

using namespace vaelo::host;
namespace fs = std::filesystem;

namespace {

// One folder per process id keeps concurrent test runs apart; it is not removed afterwards.
fs::path tempFile(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("vaelo-window-state-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// Sets all ten fields, including a negative x and mixed flags, so a round trip that drops or swaps
// a field shows up.
WindowState sample() {
  WindowState s;
  s.width = 2000;
  s.height = 1400;
  s.x = -40;
  s.y = 30;
  s.prev_x = 12;
  s.prev_y = 14;
  s.maximized = true;
  s.visible = false;
  s.decorated = false;
  s.fullscreen = true;
  return s;
}

// One 1600×1000 monitor at the origin.
const std::vector<Rect> kOneScreen = {{0, 0, 1600, 1000}};

}  // namespace

TEST(WindowStateFile, RoundTripsWithTheFieldsInOrder) {
  WindowStates states{{"main", sample()}};
  std::string text = serializeWindowStates(states);
  // The text is compared whole, so the field order is part of the format.
  EXPECT_EQ(text,
            R"({"main":{"width":2000,"height":1400,"x":-40,"y":30,"prev_x":12,"prev_y":14,)"
            R"("maximized":true,"visible":false,"decorated":false,"fullscreen":true}})");
  auto file = tempFile(".window-state.json");
  ASSERT_TRUE(saveWindowStates(file, states));
  EXPECT_EQ(loadWindowStates(file), states);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(WindowStateFile, MissingOrMalformedMeansNoRememberedState) {
  EXPECT_TRUE(loadWindowStates(tempFile("does-not-exist.json")).empty());
  // Any text that is not a JSON object of objects gives no states, invalid UTF-8 included.
  for (const char* text : {"", "{", "[]", "null", "\"main\"", "{\"main\": 5}", "\xff\xfe{}"})
    EXPECT_TRUE(parseWindowStates(text).empty()) << text;
  // An entry with a missing field, a wrong type or an out-of-range value is skipped; the
  // others stay.
  auto states = parseWindowStates(
      R"({"main":{"width":800,"height":600,"x":1,"y":2,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
      R"("a":{"width":800},)"
      R"("b":{"width":-1,"height":600,"x":1,"y":2,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
      R"("c":{"width":800,"height":600,"x":1,"y":2,"prev_x":0,"prev_y":0,"maximized":"no","visible":true,"decorated":true,"fullscreen":false},)"
      R"("d":{"width":800,"height":600,"x":3000000000,"y":2,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})");
  // Only main survives: a lacks fields, b has a negative width, c a string where a bool belongs,
  // and d an x beyond the 32-bit int range.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.begin()->first, "main");
  EXPECT_EQ(states.begin()->second.width, 800u);
}

TEST(WindowStateFile, WritesIntoAFolderItCreates) {
  auto file = tempFile("nested") / "com.example.vaelo" / ".window-state.json";
  // Removing the folder first means the save must create both missing levels.
  fs::remove_all(file.parent_path());
  EXPECT_TRUE(saveWindowStates(file, {{"main", sample()}}));
  EXPECT_EQ(loadWindowStates(file).at("main"), sample());
}

TEST(RestorePlan, ConvertsDevicePixelsAndKeepsTheMinimumSize) {
  WindowState s = sample();
  s.x = 200;
  s.y = 100;
  // At scale 2.0 the stored device pixels halve: 2000×1400 becomes 1000×700 and 200,100 becomes
  // 100,50, while the mode flags pass through.
  auto plan = planRestore(s, 2.0, kOneScreen, 940, 620);
  EXPECT_EQ(plan.width, 1000);
  EXPECT_EQ(plan.height, 700);
  ASSERT_TRUE(plan.position);
  EXPECT_EQ(*plan.position, std::make_pair(100, 50));
  EXPECT_TRUE(plan.maximized);
  EXPECT_TRUE(plan.fullscreen);
  EXPECT_FALSE(plan.decorated);

  s.width = 300;
  s.height = 200;
  // At scale 1, 300×200 is raised to the 940×620 minimum.
  auto small = planRestore(s, 1.0, kOneScreen, 940, 620);
  EXPECT_EQ(small.width, 940);
  EXPECT_EQ(small.height, 620);
  // A nonsense scale factor counts as 1.
  EXPECT_EQ(planRestore(s, 0.0, kOneScreen, 100, 100).width, 300);
}

TEST(RestorePlan, KeepsAPositionOnlyOnAnAttachedMonitor) {
  struct Case {
    int x, y;
    bool kept;
  };
  // Two monitors side by side: 1600x1000 at 0,0 and 1280x1024 at 1600,0.
  const std::vector<Rect> monitors = {{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
  // With a 1320-wide window, x -1000 leaves the right edge at 320, so 320 px overlap the first
  // monitor and the position is kept; at -1300 only 20 px overlap and it is dropped. x 5000 lies
  // past both monitors' 2880 px combined width, y 3000 below them, y -300 above the top edge.
  const Case cases[] = {
      {100, 100, true},     {2000, 200, true},  // on the second monitor
      {-1000, 100, true},                       // mostly left of the first, but 320 px still on it
      {-1300, 100, false},                      // only 20 px left on screen
      {5000, 100, false},   {100, 3000, false}, // where a detached monitor was
      {100, -300, false},                       // title bar far above the top edge
  };
  WindowState s;
  s.width = 1320;
  s.height = 860;
  for (const auto& c : cases) {
    s.x = c.x;
    s.y = c.y;
    EXPECT_EQ(planRestore(s, 1.0, monitors, 940, 620).position.has_value(), c.kept) << c.x << "," << c.y;
  }
  // With no monitors known, no position is kept.
  EXPECT_FALSE(planRestore(s, 1.0, {}, 940, 620).position);
}

TEST(WindowStateTracker, KeepsTheNormalGeometryThroughMaximizeAndFullScreen) {
  WindowState start;
  start.width = 1320;
  start.height = 860;
  // Each event returns whether the remembered state changed.
  WindowStateTracker t(start);
  EXPECT_TRUE(t.moved(100, 50));
  // prev_x and prev_y hold the position from before the latest move.
  EXPECT_TRUE(t.moved(120, 60));
  EXPECT_EQ(t.state().prev_x, 100);
  EXPECT_EQ(t.state().prev_y, 50);
  EXPECT_FALSE(t.moved(120, 60));
  EXPECT_TRUE(t.resized(1500, 900));

  // While maximized or full screen, size and position events leave the normal geometry alone, so
  // returning to normal still gives 1500×900 at x 120.
  EXPECT_TRUE(t.modeChanged(true, false));
  EXPECT_FALSE(t.resized(1600, 1000));  // the maximized size is not the one to return to
  EXPECT_FALSE(t.moved(0, 0));
  EXPECT_TRUE(t.modeChanged(false, true));
  EXPECT_TRUE(t.modeChanged(false, false));
  EXPECT_EQ(t.state().width, 1500u);
  EXPECT_EQ(t.state().height, 900u);
  EXPECT_EQ(t.state().x, 120);
  EXPECT_TRUE(t.decorationChanged(false));
  EXPECT_TRUE(t.visibilityChanged(false));
  // Repeating the same visibility changes nothing.
  EXPECT_FALSE(t.visibilityChanged(false));
}
