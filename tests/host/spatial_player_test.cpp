// The spatial player slot over real GStreamer players, playing audio that sox generates,
// into a sink that keeps real time without a sound card.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "commands/spatial_player.h"
#include "platform/linux/gst_player.h"
#include "update_test_support.h"

using namespace vaelo::host;
using namespace std::chrono_literals;
using vaelo::testing::TempDir;

namespace {

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class SpatialPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    tone_ = "file://" + (dir_->path() / "tone.wav").string();
    vaelo::testing::run("sox -n -r 44100 -c 2 " + vaelo::testing::quoted(dir_->path() / "tone.wav") + " synth 30 sine 440");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  GstMediaFramework media{"fakesink"};
  SpatialPlayer player;
  static inline TempDir* dir_ = nullptr;
  static inline std::string tone_;

  const MediaPlayer* current() const {
    return player.inspect([](const MediaPlayer* p) { return p; });
  }
  // Playing: the clock moves on between two looks.
  bool advancing() {
    double before = player.position();
    std::this_thread::sleep_for(300ms);
    return player.position() > before + 0.1;
  }
};

}  // namespace

TEST_F(SpatialPlayerTest, EmptySlotAnswersZeroAndIgnoresCommands) {
  EXPECT_EQ(player.position(), 0.0);
  EXPECT_EQ(player.duration(), 0.0);
  player.play();
  player.pause();
  player.seek(4);
  player.setVolume(0.5);
  player.stop();
  EXPECT_TRUE(player.empty());
}

TEST_F(SpatialPlayerTest, LoadAtAPositionStartsThere) {
  ASSERT_FALSE(player.load(media, tone_, 12.5, 0.8, /*autoplay=*/false));
  EXPECT_NEAR(player.position(), 12.5, 0.05);
  ASSERT_TRUE(eventually([&] { return player.duration() > 0; }));
  EXPECT_NEAR(player.duration(), 30.0, 0.1);
  EXPECT_NEAR(player.position(), 12.5, 0.05) << "paused after the seek";
  EXPECT_FALSE(advancing());
  player.play();
  EXPECT_TRUE(eventually([&] { return player.position() > 12.7; }));
  EXPECT_LT(player.position(), 15.0);
}

TEST_F(SpatialPlayerTest, LoadAtZeroOrBelowPlaysFromTheStart) {
  for (double position : {0.0, -4.0}) {
    ASSERT_FALSE(player.load(media, tone_, position, 1.0, /*autoplay=*/true));
    EXPECT_TRUE(eventually([&] { return player.position() > 0.2; })) << position;
    EXPECT_LT(player.position(), 3.0) << position;
  }
}

TEST_F(SpatialPlayerTest, SeekVolumePauseAndStop) {
  ASSERT_FALSE(player.load(media, tone_, 0, 0.5, true));
  ASSERT_TRUE(eventually([&] { return player.position() > 0.2; }));
  player.seek(20);
  EXPECT_TRUE(eventually([&] { return player.position() >= 20 && player.position() < 22; }));
  player.seek(-3);
  EXPECT_TRUE(eventually([&] { return player.position() < 1; }));

  player.setVolume(1.7);
  EXPECT_EQ(current()->volume(), 1.0f);
  player.setVolume(-0.2);
  EXPECT_EQ(current()->volume(), 0.0f);

  player.pause();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(advancing());
  player.play();
  EXPECT_TRUE(eventually([&] { return advancing(); }));

  player.stop();
  EXPECT_TRUE(player.empty());
  EXPECT_EQ(player.position(), 0.0);
  player.stop();
  EXPECT_TRUE(player.empty());
}

TEST_F(SpatialPlayerTest, AddressThatCannotPlayStillLoadsAndAnswersZero) {
  for (std::string url : std::vector<std::string>{"file:///nonexistent/vaelo.wav", "http://127.0.0.1:9/master.mp4",
                          "file://" + (dir_->path()).string()}) {
    ASSERT_FALSE(player.load(media, url, 5, 1, true)) << url;
    EXPECT_FALSE(player.empty());
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(player.position(), 0.0) << url;
    EXPECT_EQ(player.duration(), 0.0) << url;
  }
}

TEST_F(SpatialPlayerTest, RefusedAddressLeavesThePlayingPlayerAlone) {
  ASSERT_FALSE(player.load(media, tone_, 0, 1, true));
  ASSERT_TRUE(eventually([&] { return player.position() > 0.2; }));
  const MediaPlayer* playing = current();
  for (std::string bad : {"", "not a url", "http://host/with space.mp3", "http://host/%zz", "/plain/path.wav",
                          "http://exämple.com/a.mp3"}) {
    EXPECT_EQ(player.load(media, bad, 0, 1, true), "invalid url: " + bad);
    EXPECT_EQ(current(), playing) << bad;
  }
  EXPECT_TRUE(advancing());
}

TEST_F(SpatialPlayerTest, ReplacingReleasesThePreviousPlayer) {
  ASSERT_FALSE(player.load(media, tone_, 0, 1, true));
  ASSERT_TRUE(eventually([&] { return player.position() > 0.2; }));
  ASSERT_FALSE(player.load(media, tone_, 25, 1, true));
  EXPECT_TRUE(eventually([&] { return player.position() > 25.2; }));
  // Rapid replacement while earlier players are still prerolling or seeking.
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(player.load(media, tone_, 3 + i, 1, i % 2 == 0));
  EXPECT_TRUE(eventually([&] { return player.duration() > 29; }));
}

// Masters come from the service over HTTP and may be shorter than the track they belong
// to, so the interface can ask for a position past their end. Over HTTP such a seek left the
// pipeline without a position: the player answered 0 for good and never reached its end.
TEST_F(SpatialPlayerTest, PositionPastTheEndIsTheEndOverHttp) {
  httplib::Server server;
  ASSERT_TRUE(server.set_mount_point("/", dir_->path().string()));
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/tone.wav";
  auto atEnd = [&] { return std::abs(player.position() - 30.0) < 0.05; };

  // Loaded past the end, playing or not: it stands at its end.
  for (bool autoplay : {true, false}) {
    ASSERT_FALSE(player.load(media, url, 41, 1, autoplay));
    EXPECT_TRUE(eventually(atEnd)) << autoplay << " at " << player.position();
    EXPECT_NEAR(player.duration(), 30.0, 0.1);
  }
  // Sent past the end while playing, then back: it plays again from there.
  ASSERT_FALSE(player.load(media, url, 0, 1, true));
  ASSERT_TRUE(eventually([&] { return player.position() > 0.2; }));
  player.seek(30);
  EXPECT_TRUE(eventually(atEnd)) << player.position();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(atEnd()) << player.position();
  player.seek(10);
  EXPECT_TRUE(eventually([&] { return player.position() > 10.2 && player.position() < 13; })) << player.position();
  // Its natural end answers the length too.
  player.seek(29.5);
  EXPECT_TRUE(eventually(atEnd)) << player.position();

  player.stop();
  server.stop();
  serving.join();
}
