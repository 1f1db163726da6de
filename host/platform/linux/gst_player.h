#pragma once
// GStreamer as the system media framework of the spatial player: one playbin per load,
// audio only, its bus drained by a synchronous handler so nothing queues up unread.

#include <string>

#include "commands/spatial_player.h"

namespace vaelo::host {

class GstMediaFramework final : public MediaFramework {
 public:
  // `audioSink` names a sink element factory to use instead of the platform's default output
  // ("fakesink" runs in real time without a sound card); empty for the default.
  explicit GstMediaFramework(std::string audioSink = {});
  // The sink from the environment variable VAELO_AUDIO_SINK, if set.
  static GstMediaFramework fromEnvironment();

  bool acceptsAddress(std::string_view url) const override;
  std::unique_ptr<MediaPlayer> createPlayer(const std::string& url) override;

 private:
  std::string audioSink_;
};

}  // namespace vaelo::host
