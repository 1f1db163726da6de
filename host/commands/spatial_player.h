#pragma once
// The spatial-audio player slot: one process-wide place for at most one system player,
// guarded by one lock that is held for a single player operation and never across a wait.
// The system player itself (GStreamer here, AVPlayer on the Mac) sits behind MediaPlayer.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::host {

// One system player for one address. Volume, position and play state live in it alone.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;  // releases the player; playback ends
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(double seconds) = 0;
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
  // Seconds; not-a-number while the player cannot tell.
  virtual double currentTime() const = 0;
  // Seconds of the current item; not-a-number while indefinite or without an item.
  virtual double itemDuration() const = 0;
};

// The system's media framework: turns a text into an address and an address into a player.
class MediaFramework {
 public:
  virtual ~MediaFramework() = default;
  // False when the system refuses the text as an address.
  virtual bool acceptsAddress(std::string_view url) const = 0;
  // A new player for an accepted address; it may turn out unable to play, which it shows by
  // staying silent and answering not-a-number for time and duration.
  virtual std::unique_ptr<MediaPlayer> createPlayer(const std::string& url) = 0;
};

class SpatialPlayer {
 public:
  // Builds a player for `url` (volume clamped to 0..1, seek only for a position above 0,
  // started when `autoplay`) and puts it in the slot, releasing the previous one.
  // Returns the error text when the address is refused; the slot is then unchanged.
  std::optional<std::string> load(MediaFramework& media, const std::string& url, double position, double volume,
                                  bool autoplay);
  void play();
  void pause();
  void stop();
  void seek(double seconds);
  void setVolume(double volume);
  // Seconds when finite and above 0, otherwise 0 (also with an empty slot).
  double position() const;
  double duration() const;

  bool empty() const;
  // Runs `fn` on the stored player under the lock (tests look at volume and identity).
  template <typename Fn>
  auto inspect(Fn fn) const {
    std::lock_guard lock(mutex_);
    return fn(player_.get());
  }

  static float clampVolume(double volume);
  static double clampSeek(double seconds);

 private:
  // Swaps `next` into the slot; the previous player is released after the lock is let go.
  std::unique_ptr<MediaPlayer> exchange(std::unique_ptr<MediaPlayer> next);

  mutable std::mutex mutex_;
  std::unique_ptr<MediaPlayer> player_;
};

}  // namespace vaelo::host
