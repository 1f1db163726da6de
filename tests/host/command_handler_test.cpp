// The nine "atmos_" commands through the real command channel: argument checks, answers,
// clamping and the load step's trip to the UI thread. The system player is a recording
// stand-in here; spatial_player_test plays real audio.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "commands/command_handler.h"
#include "commands/command_router.h"
#include "commands/permission_set.h"

using namespace vaelo::host;
using nlohmann::json;

namespace {

// Used both for the permission set and for every dispatch, so the calls here pass the window and
// origin checks.
const std::string kOrigin = "http://localhost:1430";

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
};

// Turns every call, and its own destruction, into a log line prefixed with its name; its clock and
// length are fixed when it is created.
class RecordingPlayer : public MediaPlayer {
 public:
  RecordingPlayer(std::string name, Log& log, double time, double length)
      : name_(std::move(name)), log_(log), time_(time), length_(length) {}
  ~RecordingPlayer() override { log_.add(name_ + " released"); }
  void play() override { log_.add(name_ + " play"); }
  void pause() override { log_.add(name_ + " pause"); }
  // Values are logged as JSON dumps, so a seek to 7 is written "7.0" and a float volume of 0.25
  // "0.25"; the expected lines in the tests rely on this form.
  void seek(double s) override { log_.add(name_ + " seek " + json(s).dump()); }
  void setVolume(float v) override { log_.add(name_ + " volume " + json(v).dump()); }
  float volume() const override { return 0; }
  double currentTime() const override { return time_; }
  double itemDuration() const override { return length_; }

 private:
  std::string name_;
  Log& log_;
  double time_, length_;
};

// Addresses with a space are refused; the player's clock and length come from the address's
// query ("?t=…&d=…") so each case can pick them.
class RecordingMedia : public MediaFramework {
 public:
  explicit RecordingMedia(Log& log) : log_(log) {}
  bool acceptsAddress(std::string_view url) const override { return !url.empty() && url.find(' ') == url.npos; }
  std::unique_ptr<MediaPlayer> createPlayer(const std::string& url) override {
    // Players are named p1, p2 and so on in creation order, which lets the load tests tell a new
    // player from the one it replaces.
    std::string name = "p" + std::to_string(++count_);
    log_.add(name + " created " + url);
    return std::make_unique<RecordingPlayer>(name, log_, number(url, "t="), number(url, "d="));
  }

 private:
  static double number(const std::string& url, const std::string& key) {
    auto at = url.find(key);
    if (at == url.npos) return std::numeric_limits<double>::quiet_NaN();
    std::string v = url.substr(at + key.size(), url.find('&', at) - at - key.size());
    if (v == "inf") return INFINITY;
    if (v == "nan") return NAN;
    return std::stod(v);
  }
  Log& log_;
  int count_ = 0;
};

// A UI thread of its own with a task queue. Its modes reproduce a dispatcher that drops
// work, refuses it, or runs it on the wrong thread.
class TestUiThread : public UiDispatcher {
 public:
  enum class Mode { Run, Drop, Refuse, WrongThread };
  // thread_ is declared last, so the mutex, queue and flag that loop uses are already built when
  // the thread starts.
  TestUiThread() : thread_([this] { loop(); }) {}
  // Sets done_ under the lock and wakes the loop; the loop returns only once the queue is empty,
  // so tasks already queued still run.
  ~TestUiThread() override {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void post(std::function<void()> fn) override {
    // Refuse throws from post itself, Drop discards the task so whatever it owns is destroyed
    // unrun, and WrongThread runs it to completion on a new thread, where onUiThread is false.
    if (mode == Mode::Refuse) throw std::runtime_error("the event loop has ended");
    if (mode == Mode::Drop) return;  // the task (and what it holds) is destroyed unrun
    if (mode == Mode::WrongThread) {
      std::thread(std::move(fn)).join();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(fn));
    }
    wake_.notify_all();
  }
  // Only code run by loop on the worker thread counts as being on the UI thread.
  bool onUiThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  // Runs fn on the UI thread and waits for it.
  void runHere(const std::function<void()>& fn) {
    std::promise<void> done;
    // fn and done are captured by reference, which holds only because this call waits; with mode
    // Drop the future would never be set, so runHere needs mode Run.
    post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  Mode mode = Mode::Run;

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Wakes for work or shutdown; the predicate guards against spurious wakeups.
      wake_.wait(lock, [&] { return done_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto fn = std::move(tasks_.front());
      tasks_.pop_front();
      // The lock is released while the task runs, so a task may itself call post without
      // deadlocking.
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool done_ = false;
  std::thread thread_;
};

// Members are destroyed in reverse order: the router and handler go first, ui's thread is joined
// before player and media, and log outlives every player that logs its release.
class CommandHandlerTest : public ::testing::Test {
 protected:
  Log log;
  RecordingMedia media{log};
  SpatialPlayer player;
  TestUiThread ui;
  CommandHandler handler{player, media, ui};
  CommandRouter router{PermissionSet::forProgram(kOrigin), kOrigin};

  void SetUp() override { registerSpatialCommands(router, handler); }

  // The answer's JSON text, or "error: <text>".
  std::string call(const std::string& name, json args = json::object()) {
    // A promise rather than a plain variable, because the reply may arrive from the UI thread; get
    // blocks until the single reply comes.
    std::promise<std::string> answer;
    router.dispatch({name, std::move(args), "main", kOrigin}, [&](CommandResult r) {
      if (auto* e = std::get_if<CommandError>(&r))
        answer.set_value("error: " + e->message);
      else
        answer.set_value(std::get<json>(r).dump());
    });
    return answer.get_future().get();
  }

  // Builds atmos_load's four arguments; by default the player starts at 0, at full volume, paused.
  json load(const std::string& url, double position = 0, double volume = 1, bool autoplay = false) {
    return {{"url", url}, {"position", position}, {"volume", volume}, {"autoplay", autoplay}};
  }
};

}  // namespace

TEST_F(CommandHandlerTest, ArgumentErrorsRejectAndDoNothing) {
  json good = load("https://cdn/master.mp4");
  // without and with copy the valid argument set and remove or replace one key, so each case
  // breaks exactly one argument.
  auto without = [&](const char* key) {
    json a = good;
    a.erase(key);
    return a;
  };
  auto with = [&](const char* key, json value) {
    json a = good;
    a[key] = std::move(value);
    return a;
  };
  struct Case {
    std::string name;
    json args;
    std::string error;
  } cases[] = {
      {"atmos_load", without("url"), "missing argument `url` for command `atmos_load`"},
      {"atmos_load", with("url", 5), "invalid argument `url` for command `atmos_load`: expected string"},
      {"atmos_load", without("position"), "missing argument `position` for command `atmos_load`"},
      {"atmos_load", with("position", "12.5"), "invalid argument `position` for command `atmos_load`: expected f64"},
      {"atmos_load", without("volume"), "missing argument `volume` for command `atmos_load`"},
      {"atmos_load", with("volume", true), "invalid argument `volume` for command `atmos_load`: expected f64"},
      {"atmos_load", without("autoplay"), "missing argument `autoplay` for command `atmos_load`"},
      {"atmos_load", with("autoplay", 1), "invalid argument `autoplay` for command `atmos_load`: expected bool"},
      {"atmos_load", with("autoplay", nullptr), "missing argument `autoplay` for command `atmos_load`"},
      {"atmos_load", json::array(), "missing argument `url` for command `atmos_load`"},
      {"atmos_seek", json::object(), "missing argument `seconds` for command `atmos_seek`"},
      {"atmos_seek", {{"seconds", "3"}}, "invalid argument `seconds` for command `atmos_seek`: expected f64"},
      {"atmos_set_volume", {{"level", 0.5}}, "missing argument `volume` for command `atmos_set_volume`"},
      {"atmos_set_volume", {{"volume", json::array()}}, "invalid argument `volume` for command `atmos_set_volume`: expected f64"},
      {"atmos_rewind", json::object(), "command `atmos_rewind` not found"},
  };
  // A playing player is loaded first so the cases can show that a rejected call leaves it alone:
  // each take must come back empty, with no pause, release or new player.
  ASSERT_EQ(call("atmos_load", load("https://cdn/first.mp4", 0, 1, true)), "null");
  log.take();
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.name, c.args), "error: " + c.error) << c.name << " " << c.args.dump();
    EXPECT_EQ(log.take(), std::vector<std::string>{}) << c.name << " " << c.args.dump();
  }
}

TEST_F(CommandHandlerTest, CapabilityAnswersTheNativeRendererInOrder) {
  EXPECT_EQ(call("atmos_capability"), R"({"available":true,"renderer":"native"})");
  // Extra arguments are ignored.
  EXPECT_EQ(call("atmos_capability", {{"ignored", 1}}), R"({"available":true,"renderer":"native"})");
}

TEST_F(CommandHandlerTest, EmptySlotCommandsDoNothing) {
  // Before any load the slot is empty: controls answer null and clock and length read 0.0 with no
  // player touched.
  for (const char* name : {"atmos_play", "atmos_pause", "atmos_stop"}) EXPECT_EQ(call(name), "null") << name;
  EXPECT_EQ(call("atmos_seek", {{"seconds", 10}}), "null");
  EXPECT_EQ(call("atmos_set_volume", {{"volume", 0.3}}), "null");
  EXPECT_EQ(call("atmos_position"), "0.0");
  EXPECT_EQ(call("atmos_duration"), "0.0");
  EXPECT_EQ(log.take(), std::vector<std::string>{});
}

TEST_F(CommandHandlerTest, LoadBuildsClampsSeeksAndPlaysBeforeReleasingTheOldPlayer) {
  // Volume is clamped to 0..1 and always set, a seek happens only for a position above zero, and
  // play comes last only with autoplay; e.g. volume 1.7 is logged as 1.0, and position -2 leaves
  // no seek at all.
  struct Case {
    double position, volume;
    bool autoplay;
    std::vector<std::string> steps;  // after "created"
  } cases[] = {
      {12.5, 0.25, false, {"volume 0.25", "seek 12.5"}},
      {0, 1.7, true, {"volume 1.0", "play"}},
      {-2, -0.2, false, {"volume 0.0"}},
      {7, 1, true, {"volume 1.0", "seek 7.0", "play"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "p" + std::to_string(++n);
    ASSERT_EQ(call("atmos_load", load("file:///m.wav", c.position, c.volume, c.autoplay)), "null");
    std::vector<std::string> expected{name + " created file:///m.wav"};
    for (const auto& s : c.steps) expected.push_back(name + " " + s);
    if (n > 1) expected.push_back("p" + std::to_string(n - 1) + " released");  // released last, unpaused
    EXPECT_EQ(log.take(), expected) << c.position;
  }
}

TEST_F(CommandHandlerTest, PlayerCommandsReachTheStoredPlayer) {
  ASSERT_EQ(call("atmos_load", load("file:///m.wav")), "null");
  log.take();
  call("atmos_play");
  call("atmos_pause");
  // Seeks here are clamped at 0 but still made (-3 becomes "seek 0.0"), unlike load, which skips
  // them; volumes are clamped to 0..1 as in load.
  call("atmos_seek", {{"seconds", -3}});
  call("atmos_seek", {{"seconds", 42.25}});
  call("atmos_set_volume", {{"volume", 1.7}});
  call("atmos_set_volume", {{"volume", -0.2}});
  call("atmos_set_volume", {{"volume", 0.5}});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"p1 play", "p1 pause", "p1 seek 0.0", "p1 seek 42.25", "p1 volume 1.0",
                                                   "p1 volume 0.0", "p1 volume 0.5"}));
  // Stop pauses, then releases the player and empties the slot; a second stop finds nothing and
  // logs nothing.
  EXPECT_EQ(call("atmos_stop"), "null");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"p1 pause", "p1 released"}));
  EXPECT_EQ(call("atmos_stop"), "null");
  EXPECT_EQ(log.take(), std::vector<std::string>{});
}

TEST_F(CommandHandlerTest, PositionAndDurationAnswerOnlyFinitePositiveSeconds) {
  // Only finite values above zero come through as they are; zero, negatives, NaN and infinities
  // all read 0.0, and an empty query gives NaN from number and so 0.0 too. Each load also replaces
  // the previous case's player.
  struct Case {
    const char *query, *position, *duration;
  } cases[] = {
      {"t=3.5&d=240", "3.5", "240.0"},   {"t=0&d=0", "0.0", "0.0"},       {"t=-1&d=-5", "0.0", "0.0"},
      {"t=nan&d=nan", "0.0", "0.0"},     {"t=inf&d=inf", "0.0", "0.0"},   {"", "0.0", "0.0"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(call("atmos_load", load(std::string("file:///m.wav?") + c.query)), "null");
    EXPECT_EQ(call("atmos_position"), c.position) << c.query;
    EXPECT_EQ(call("atmos_duration"), c.duration) << c.query;
  }
}

TEST_F(CommandHandlerTest, LoadFailuresLeaveTheSlotAsItWas) {
  ASSERT_EQ(call("atmos_load", load("file:///playing.wav", 0, 1, true)), "null");
  log.take();
  // An address the media framework rejects fails with "invalid url: " and the address, even when
  // the address is empty.
  EXPECT_EQ(call("atmos_load", load("not an address")), "error: invalid url: not an address");
  EXPECT_EQ(call("atmos_load", load("")), "error: invalid url: ");

  // Each dispatcher fault becomes the load's error: a dropped task is reported as a closed
  // channel, a throwing post passes its message on, and a task run off the UI thread is refused.
  ui.mode = TestUiThread::Mode::Drop;
  EXPECT_EQ(call("atmos_load", load("file:///x.wav")), "error: receiving on a closed channel");
  ui.mode = TestUiThread::Mode::Refuse;
  EXPECT_EQ(call("atmos_load", load("file:///x.wav")), "error: the event loop has ended");
  ui.mode = TestUiThread::Mode::WrongThread;
  EXPECT_EQ(call("atmos_load", load("file:///x.wav")), "error: not on main thread");

  EXPECT_EQ(log.take(), std::vector<std::string>{}) << "no player built, none released";
  // The first player is still held: a failed load never empties the slot.
  EXPECT_FALSE(player.empty());
}

TEST_F(CommandHandlerTest, LoadOnTheUiThreadRunsAtOnce) {
  std::string answer;
  // The dispatch runs inside a UI task, so the load is already on the UI thread; answer is set
  // before runHere returns.
  ui.runHere([&] {
    router.dispatch({"atmos_load", load("file:///here.wav"), "main", kOrigin}, [&](CommandResult r) {
      answer = std::holds_alternative<json>(r) ? std::get<json>(r).dump() : std::get<CommandError>(r).message;
    });
  });
  EXPECT_EQ(answer, "null");
  EXPECT_FALSE(player.empty());
}
