/*
 * Decodes the best audio stream of a file with libav, converts each decoded frame to interleaved
 * doubles and feeds them to a libebur128 meter. It then reads integrated loudness, loudness range
 * and the true peak of each channel. Every libav and meter object is held by a unique_ptr with one
 * of the deleters below, so each early return frees whatever was made so far. Failures come back
 * as nullopt with a short reason through fail.
 */
#include "domain/loudness.hpp"

#include <ebur128.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>

namespace vaelo::server {

namespace {

struct FormatClose {
  // The libav free functions take a pointer to the pointer, so each deleter passes the address of
  // its own copy.
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct MeterFree {
  void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

// The reason is copied into the caller's string only when one was given.
std::optional<Loudness> fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

// A peak of 1.0 gives 0 dBTP and 0.5 about -6.02; a zero peak gives minus infinity.
double db(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -HUGE_VAL; }

}  // namespace

std::optional<Loudness> measureLoudness(const std::filesystem::path& file, std::string* error) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return fail(error, "not a media file");
  std::unique_ptr<AVFormatContext, FormatClose> format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail(error, "no streams");
  const AVCodec* codec = nullptr;
  int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return fail(error, "no audio stream");
  std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return fail(error, "the audio cannot be decoded");

  int channels = decoder->ch_layout.nb_channels;
  int rate = decoder->sample_rate;
  if (channels < 1 || rate < 1) return fail(error, "no channels");
  // Same channels and rate, only the sample format changes: the meter reads interleaved doubles.
  SwrContext* swrRaw = nullptr;
  if (swr_alloc_set_opts2(&swrRaw, &decoder->ch_layout, AV_SAMPLE_FMT_DBL, rate, &decoder->ch_layout,
                          decoder->sample_fmt, rate, 0, nullptr) < 0 ||
      swr_init(swrRaw) < 0) {
    // The resampler is freed by hand here because no unique_ptr owns it yet.
    swr_free(&swrRaw);
    return fail(error, "the samples cannot be converted");
  }
  std::unique_ptr<SwrContext, ResamplerFree> resampler(swrRaw);
  std::unique_ptr<ebur128_state, MeterFree> meter(
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                   EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
  if (!meter) return fail(error, "the meter cannot start");
  // A mono file is one channel played on both sides: BS.1770 counts it once (as ffmpeg does).

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::vector<double> samples;
  // Pulls every frame the decoder has ready. EAGAIN (needs more input) and EOF both end the loop
  // with success; any other error fails.
  auto drain = [&]() -> bool {
    while (true) {
      int r = avcodec_receive_frame(decoder.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The buffer holds nb_samples frames of `channels` doubles each, and nb_samples is also the
      // output capacity passed to swr_convert.
      samples.resize(static_cast<size_t>(frame->nb_samples) * channels);
      auto* out = reinterpret_cast<uint8_t*>(samples.data());
      int got = swr_convert(resampler.get(), &out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
      if (got < 0) return false;
      if (got > 0) ebur128_add_frames_double(meter.get(), samples.data(), static_cast<size_t>(got));
      // Unreferencing releases the frame's buffers before the next receive.
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    // Packets of other streams are unreferenced and skipped. A packet the decoder rejects as
    // invalid data is dropped and decoding goes on.
    bool ours = packet->stream_index == stream;
    int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    av_packet_unref(packet.get());
    if (sent < 0 && sent != AVERROR_INVALIDDATA) return fail(error, "the audio cannot be decoded");
    if (ours && !drain()) return fail(error, "the audio cannot be decoded");
  }
  // A null packet puts the decoder into draining mode, so the final drain collects the frames it
  // was still holding.
  avcodec_send_packet(decoder.get(), nullptr);
  if (!drain()) return fail(error, "the audio cannot be decoded");

  Loudness out;
  out.channels = channels;
  out.sampleRate = rate;
  if (ebur128_loudness_global(meter.get(), &out.integratedLufs) != EBUR128_SUCCESS ||
      ebur128_loudness_range(meter.get(), &out.rangeLu) != EBUR128_SUCCESS)
    return fail(error, "the loudness cannot be read");
  // One true peak per channel, in channel order.
  for (int c = 0; c < channels; ++c) {
    double peak = 0;
    if (ebur128_true_peak(meter.get(), static_cast<unsigned>(c), &peak) != EBUR128_SUCCESS)
      return fail(error, "the true peak cannot be read");
    out.truePeakDbtp.push_back(db(peak));
  }
  return out;
}

}  // namespace vaelo::server
