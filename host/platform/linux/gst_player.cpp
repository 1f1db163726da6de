#include "platform/linux/gst_player.h"

#include <gst/gst.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>

namespace vaelo::host {
namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// playbin's GstPlayFlags: audio and software volume only, so a master that also carries
// video or subtitles never opens a video window.
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

void ensureGst() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  });
}

// Characters RFC 3986 allows in a URI; anything else (spaces, controls, non-ASCII, quotes,
// braces) makes the text no address, as the Mac's URLWithString: treats it.
bool uriCharacters(std::string_view s) {
  static constexpr std::string_view allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !g_ascii_isxdigit(s[i + 1]) || !g_ascii_isxdigit(s[i + 2])) return false;
      i += 2;
    } else if (allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// What the bus handler, the deferred seek and the player share. The handler runs on
// GStreamer's streaming threads, so every field is read and written under `mutex`.
struct PlaybackState {
  std::mutex mutex;
  std::condition_variable idle;
  bool released = false;  // the player is being destroyed: deferred work must not touch the pipeline
  bool applying = false;  // a deferred seek is running
  bool prerolled = false;
  bool failed = false;
  bool wantPlaying = false;
  // At the end of the stream, or sent past it: the position answers the length. Over HTTP a
  // seek past the end leaves the pipeline without any position, so it is never made.
  bool ended = false;
  std::optional<double> pendingSeek;
};

struct StateRef {
  std::shared_ptr<PlaybackState> state;
};

void seekTo(GstElement* pipeline, double seconds) {
  gst_element_seek_simple(pipeline, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          static_cast<gint64>(std::llround(seconds * GST_SECOND)));
}

double lengthOf(GstElement* pipeline) {
  gint64 length = 0;
  if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &length) || length < 0) return kUnknown;
  return static_cast<double>(length) / GST_SECOND;
}

// A master shorter than the track it belongs to is asked for positions it does not have.
bool pastEnd(GstElement* pipeline, double seconds) {
  double length = lengthOf(pipeline);
  return std::isfinite(length) && length > 0 && seconds >= length;
}

// A seek asked for before the pipeline had prerolled, applied from GStreamer's own worker
// (never from a streaming thread, where a flushing seek could deadlock).
void applyPendingSeek(GstElement* pipeline, gpointer data) {
  auto& state = *static_cast<StateRef*>(data)->state;
  std::unique_lock lock(state.mutex);
  if (state.released) return;
  state.applying = true;
  while (state.pendingSeek) {
    double target = *state.pendingSeek;
    lock.unlock();
    bool past = pastEnd(pipeline, target);
    if (!past) seekTo(pipeline, target);
    lock.lock();
    if (state.pendingSeek != target) continue;  // a newer seek arrived meanwhile
    state.pendingSeek.reset();
    state.ended = past;
    bool playing = state.wantPlaying && !past && !state.released;
    lock.unlock();
    if (playing) gst_element_set_state(pipeline, GST_STATE_PLAYING);
    lock.lock();
  }
  state.applying = false;
  state.idle.notify_all();
}

void freeStateRef(gpointer data) { std::unique_ptr<StateRef>(static_cast<StateRef*>(data)); }

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* ref = static_cast<StateRef*>(data);
  auto& state = *ref->state;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE: {
      std::lock_guard lock(state.mutex);
      if (!state.prerolled && GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
        state.prerolled = true;
        if (state.pendingSeek && !state.released) {
          GstElement* pipeline = GST_ELEMENT(GST_MESSAGE_SRC(message));
          gst_element_call_async(pipeline, applyPendingSeek, std::make_unique<StateRef>(*ref).release(), freeStateRef);
        }
      }
      break;
    }
    case GST_MESSAGE_EOS: {
      std::lock_guard lock(state.mutex);
      state.ended = true;
      break;
    }
    case GST_MESSAGE_ERROR: {
      std::lock_guard lock(state.mutex);
      state.failed = true;
      break;
    }
    default:
      break;
  }
  // Nothing reads the bus otherwise; dropping keeps a long playback from piling up messages.
  return GST_BUS_DROP;
}

class GstPlayer final : public MediaPlayer {
 public:
  GstPlayer(const std::string& url, const std::string& audioSink) : state_(std::make_shared<PlaybackState>()) {
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    if (!pipeline_) {
      state_->failed = true;  // without playbin the player can only stay silent
      return;
    }
    gst_object_ref_sink(pipeline_);
    g_object_set(pipeline_, "uri", url.c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    if (!audioSink.empty()) {
      if (GstElement* sink = gst_element_factory_make(audioSink.c_str(), nullptr)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync")) g_object_set(sink, "sync", TRUE, nullptr);
        g_object_set(pipeline_, "audio-sink", sink, nullptr);
      }
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, onBusMessage, std::make_unique<StateRef>(StateRef{state_}).release(), freeStateRef);
    gst_object_unref(bus);
    // Preroll right away so that duration is known and a start position can be applied.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) markFailed();
  }

  ~GstPlayer() override {
    if (!pipeline_) return;
    {
      // A deferred seek still running could set the pipeline playing again after it stopped.
      std::unique_lock lock(state_->mutex);
      state_->released = true;
      state_->idle.wait(lock, [&] { return !state_->applying; });
    }
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
  }

  GstPlayer(const GstPlayer&) = delete;
  GstPlayer& operator=(const GstPlayer&) = delete;

  void play() override {
    if (!pipeline_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->wantPlaying = true;
      if (state_->pendingSeek) return;  // starts once the start position is in place
      if (state_->ended) return;        // stays at the end until a seek moves it back
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }

  void pause() override {
    if (!pipeline_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->wantPlaying = false;
    }
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  }

  void seek(double seconds) override {
    if (!pipeline_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->pendingSeek || !state_->prerolled) {
        state_->pendingSeek = seconds;
        return;
      }
    }
    if (pastEnd(pipeline_, seconds)) {
      {
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
      }
      gst_element_set_state(pipeline_, GST_STATE_PAUSED);
      return;
    }
    bool resume = false;
    {
      std::lock_guard lock(state_->mutex);
      // Back from the end: it plays again when it was meant to.
      resume = state_->ended && state_->wantPlaying;
      state_->ended = false;
    }
    seekTo(pipeline_, seconds);
    if (resume) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }

  void setVolume(float volume) override {
    volume_ = volume;
    if (pipeline_) g_object_set(pipeline_, "volume", static_cast<double>(volume), nullptr);
  }

  float volume() const override { return volume_; }

  double currentTime() const override {
    bool ended = false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->failed || !pipeline_) return kUnknown;
      if (state_->pendingSeek) return *state_->pendingSeek;
      ended = state_->ended;
    }
    if (ended) return lengthOf(pipeline_);
    gint64 at = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at)) return kUnknown;
    return static_cast<double>(at) / GST_SECOND;
  }

  double itemDuration() const override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->failed || !pipeline_) return kUnknown;
    }
    return lengthOf(pipeline_);
  }

 private:
  void markFailed() {
    std::lock_guard lock(state_->mutex);
    state_->failed = true;
  }

  GstElement* pipeline_ = nullptr;
  std::shared_ptr<PlaybackState> state_;
  float volume_ = 1.0f;
};

}  // namespace

GstMediaFramework::GstMediaFramework(std::string audioSink) : audioSink_(std::move(audioSink)) { ensureGst(); }

GstMediaFramework GstMediaFramework::fromEnvironment() {
  const char* sink = std::getenv("VAELO_AUDIO_SINK");
  return GstMediaFramework(sink ? sink : "");
}

bool GstMediaFramework::acceptsAddress(std::string_view url) const {
  if (url.empty() || !uriCharacters(url)) return false;
  std::string text(url);
  if (!gst_uri_is_valid(text.c_str())) return false;
  GstUri* parsed = gst_uri_from_string(text.c_str());
  if (!parsed) return false;
  gst_uri_unref(parsed);
  return true;
}

std::unique_ptr<MediaPlayer> GstMediaFramework::createPlayer(const std::string& url) {
  return std::make_unique<GstPlayer>(url, audioSink_);
}

}  // namespace vaelo::host
