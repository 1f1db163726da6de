// Loudness measured by the service against ffmpeg's EBU R128 meter on the same files: a sine and
// pink noise near −23 and −14 LUFS, a clipped master, channels that differ, a mono MP3 and a
// 96 kHz file, each within 0.5 LU and 0.5 dB, true peak per channel.
#include "social_fixture.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <regex>

using namespace vaelo::test;
namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns everything it wrote to standard output. If popen fails the
// result is empty, and the status from pclose is not looked at, so callers judge success only by
// the text returned or the files left behind.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Figures parsed from ffmpeg: integrated loudness in LUFS, loudness range in LU, and one true-peak
// value in dBFS per channel, in channel order.
struct Reference {
  double integrated = 0, range = 0;
  std::vector<double> peaks;
};

// ffmpeg's figures: the summary's I and LRA, and each channel's running true peak (TPK) at the end.
Reference ffmpegLoudness(const fs::path& file) {
  // Decoding into the null muxer writes no file. The 2>&1 is needed because ffmpeg logs the
  // ebur128 results to standard error, which popen does not capture on its own.
  auto log = run("ffmpeg -nostats -i '" + file.string() + "' -af ebur128=peak=true -f null - 2>&1");
  Reference r;
  std::smatch m;
  // Cutting the log at the last "Summary:" makes both regexes read the final summary rather than
  // any earlier "I:" or "LRA:" text in the log.
  auto summary = log.substr(log.rfind("Summary:"));
  if (std::regex_search(summary, m, std::regex(R"(I:\s+(-?[\d.]+) LUFS)"))) r.integrated = std::stod(m[1]);
  if (std::regex_search(summary, m, std::regex(R"(LRA:\s+(-?[\d.]+) LU)"))) r.range = std::stod(m[1]);
  // The last "TPK:" holds the running peaks at the end of the file. The text between it and the
  // next "dBFS" is whitespace-separated numbers, so " -3.1 -3.2 " gives two peaks for a stereo
  // file.
  auto lastTpk = log.rfind("TPK:");
  std::istringstream peaks(log.substr(lastTpk + 4, log.find("dBFS", lastTpk) - lastTpk - 4));
  // Extraction stops at the first token that is not a number, so the vector's length equals the
  // number of channel peaks printed.
  for (double p; peaks >> p;) r.peaks.push_back(p);
  return r;
}

// Returns the whole file as bytes. A file that could not be opened gives an empty string, which
// the test below treats as a failed render.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class LoudnessTest : public ThreeMemberSuite<LoudnessTest> {};

TEST_F(LoudnessTest, AgreesWithFfmpegOnGeneratedMasters) {
  // The process id in the directory name keeps concurrent runs from writing over each other's
  // fixtures.
  auto dir = fs::temp_directory_path() / ("vaelo-loudness-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Fixture {
    const char* name;
    std::string make;  // ffmpeg input and filters
  };
  const std::vector<Fixture> fixtures = {
      {"sine-23.wav", "-f lavfi -i sine=f=997:d=12:r=48000 -af volume=-5.3dB -ac 2 -c:a pcm_s24le"},
      {"sine-14.wav", "-f lavfi -i sine=f=997:d=12:r=48000 -af volume=3.7dB -ac 2 -c:a pcm_s24le"},
      {"pink-23.flac", "-f lavfi -i anoisesrc=d=15:c=pink:r=44100:a=0.08:s=7 -ac 2 -c:a flac"},
      {"pink-14.wav", "-f lavfi -i anoisesrc=d=15:c=pink:r=44100:a=0.25:s=9 -ac 2 -c:a pcm_s16le"},
      {"clipped.wav", "-f lavfi -i sine=f=3000:d=10:r=44100 -af volume=24dB -ac 2 -c:a pcm_s16le"},
      {"apart.wav", "-f lavfi -i sine=f=440:d=10:r=48000 -f lavfi -i anoisesrc=d=10:c=pink:r=48000:a=0.3 "
                    "-filter_complex [0:a][1:a]amerge=inputs=2 -c:a pcm_s24le"},
      {"mono.mp3", "-f lavfi -i anoisesrc=d=12:c=pink:r=44100:a=0.2 -ac 1 -c:a libmp3lame -b:a 192k"},
      {"hires.wav", "-f lavfi -i anoisesrc=d=10:c=pink:r=96000:a=0.2 -ac 2 -c:a pcm_s24le"},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    auto path = dir / f.name;
    // Renders the fixture. -y overwrites any old file and -v error keeps the output quiet. A
    // failed render shows up only through the empty-file assertion that follows.
    run("ffmpeg -v error -y " + f.make + " '" + path.string() + "'");
    auto bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    // substr(1) drops the leading dot, so the key ends in "wav", "flac" or "mp3". The random
    // number keeps keys from colliding across fixtures and runs.
    auto ext = path.extension().string().substr(1);
    std::string key = "audio/" + std::to_string(std::random_device{}()) + "." + ext;
    // The upload takes three steps: get a presigned URL for the key, PUT the raw bytes to it, then
    // finalize to create the track from the key, filename and byte size.
    auto presign = alice->post("/api/tracks/r2-presign", {{"key", key}});
    ASSERT_EQ(putTo(presign.body["url"], bytes).status, 200);
    auto track = alice->post("/api/tracks/finalize", {{"blobUrl", key}, {"filename", f.name}, {"fileSizeBytes", bytes.size()}});
    ASSERT_EQ(track.status, 200) << track.raw;
    std::string id = track.body["track"]["id"];

    auto measured = alice->post("/api/tracks/" + id + "/loudness");
    ASSERT_EQ(measured.status, 200) << measured.raw;
    auto l = measured.body["loudness"];
    auto ref = ffmpegLoudness(path);
    // Each figure must be within 0.5 of ffmpeg's. The channel counts are asserted equal first, so
    // the per-channel loop cannot index past the end of the service's array.
    EXPECT_NEAR(l["integratedLufs"].get<double>(), ref.integrated, 0.5) << l.dump();
    EXPECT_NEAR(l["loudnessRange"].get<double>(), ref.range, 0.5) << l.dump();
    ASSERT_EQ(l["truePeakDbtp"].size(), ref.peaks.size()) << l.dump();
    for (size_t c = 0; c < ref.peaks.size(); ++c) EXPECT_NEAR(l["truePeakDbtp"][c].get<double>(), ref.peaks[c], 0.5) << c;

    // Kept with the analysis the track page reads.
    auto stored = alice->get("/api/tracks/" + id).body["track"]["analysis"]["loudness"];
    // The stored analysis must repeat the response's integrated figure, and its channel count must
    // equal ffmpeg's: 1 for mono.mp3, and 2 for the others, including apart.wav, where amerge
    // joins two mono inputs.
    EXPECT_EQ(stored["integratedLufs"], l["integratedLufs"]);
    EXPECT_EQ(stored["channels"], ref.peaks.size());
  }
  fs::remove_all(dir);
}

TEST_F(LoudnessTest, NewAudioDropsTheOldFiguresAndOthersCannotMeasure) {
  auto id = uploadTrackId(*alice, "Draft");
  ASSERT_EQ(alice->post("/api/tracks/" + id + "/loudness").status, 200);
  EXPECT_TRUE(alice->get("/api/tracks/" + id).body["track"]["analysis"].contains("loudness"));
  // Changing audio_key directly in the database must make the track stop reporting loudness, so
  // the stored figures only count for the audio they were measured from. Bob does not own the
  // track, and his request gets 404 rather than 403.
  sql(*server, "UPDATE tracks SET audio_key = audio_key || '.moved' WHERE uid = '" + id + "'");
  EXPECT_FALSE(alice->get("/api/tracks/" + id).body["track"]["analysis"].contains("loudness"));
  EXPECT_EQ(bob->post("/api/tracks/" + id + "/loudness").status, 404);
}
