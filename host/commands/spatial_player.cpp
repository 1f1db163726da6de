/*
 * Keeps at most one system player in a slot guarded by mutex_. load builds and configures a new
 * player outside the lock, then exchange swaps it in and hands back the old one, so the old one is
 * released after the lock is let go. The other control methods hold the lock for a single player
 * call and do nothing when the slot is empty. The time readers turn non-finite or negative values
 * into 0.
 */
#include "commands/spatial_player.h"

#include <cmath>

namespace vaelo::host {
namespace {

// Not-a-number and infinity both fail isfinite, so a player that cannot tell its time reads as 0;
// for example NaN gives 0, -2.5 gives 0 and 3.2 stays 3.2.
double positiveOrZero(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

}  // namespace

float SpatialPlayer::clampVolume(double volume) {
  // NaN compares false with everything, so it is caught before the range checks; for example 1.7
  // gives 1.0f and -0.2 gives 0.0f.
  if (std::isnan(volume) || volume < 0) return 0.0f;
  if (volume > 1) return 1.0f;
  return static_cast<float>(volume);
}

double SpatialPlayer::clampSeek(double seconds) {
  // No upper bound is applied, so large values and +infinity pass through unchanged.
  if (std::isnan(seconds) || seconds < 0) return 0.0;
  return seconds;
}

std::optional<std::string> SpatialPlayer::load(MediaFramework& media, const std::string& url, double position,
                                               double volume, bool autoplay) {
  if (!media.acceptsAddress(url)) return "invalid url: " + url;
  std::unique_ptr<MediaPlayer> player = media.createPlayer(url);
  player->setVolume(clampVolume(volume));
  // A NaN position also fails this comparison, so it never leads to a seek.
  if (position > 0) player->seek(position);
  // The new player starts before the old one is released; the interface stops the old one first.
  if (autoplay) player->play();
  exchange(std::move(player));
  return std::nullopt;
}

std::unique_ptr<MediaPlayer> SpatialPlayer::exchange(std::unique_ptr<MediaPlayer> next) {
  std::unique_ptr<MediaPlayer> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(player_);
    player_ = std::move(next);
  }
  return previous;  // destroyed by the caller's statement, outside the lock
}

void SpatialPlayer::play() {
  std::lock_guard lock(mutex_);
  if (player_) player_->play();
}

void SpatialPlayer::pause() {
  std::lock_guard lock(mutex_);
  if (player_) player_->pause();
}

void SpatialPlayer::stop() {
  // Swapping in null empties the slot under the lock; the old player is paused outside it and
  // destroyed when previous goes out of scope.
  std::unique_ptr<MediaPlayer> previous = exchange(nullptr);
  if (previous) previous->pause();
}

void SpatialPlayer::seek(double seconds) {
  double target = clampSeek(seconds);
  std::lock_guard lock(mutex_);
  if (player_) player_->seek(target);
}

void SpatialPlayer::setVolume(double volume) {
  float clamped = clampVolume(volume);
  std::lock_guard lock(mutex_);
  if (player_) player_->setVolume(clamped);
}

double SpatialPlayer::position() const {
  std::lock_guard lock(mutex_);
  return player_ ? positiveOrZero(player_->currentTime()) : 0.0;
}

double SpatialPlayer::duration() const {
  std::lock_guard lock(mutex_);
  return player_ ? positiveOrZero(player_->itemDuration()) : 0.0;
}

bool SpatialPlayer::empty() const {
  std::lock_guard lock(mutex_);
  return !player_;
}

}  // namespace vaelo::host
