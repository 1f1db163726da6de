// The demo member's library: short pieces of generated music (chords at the track's key and
// tempo with a beat), stored as real WAV and MP3 files (MP3 through Debian's `lame`), with
// peaks, tags, statuses, credits, a few vaelos (one smart), plays, lyrics and a comment.
#include "domain/camelot.hpp"
#include "domain/service.hpp"
#include "domain/track_fields.hpp"
#include "util/util.hpp"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vaelo::server {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// One demo track's musical and catalogue facts; synthesize turns key, scale, bpm and seconds into
// audio, and the rest goes straight into its row.
struct DemoTrack {
  const char* title;
  const char* artist;
  const char* key;
  const char* scale;
  double bpm;
  double seconds;
  const char* status;
  bool mp3;
  bool isExplicit;
  std::vector<const char*> tags;
  double energy;
};

int semitoneOf(const std::string& key) {
  static const std::map<std::string, int> k = {{"C", 0},  {"C#", 1}, {"Db", 1},  {"D", 2},  {"D#", 3}, {"Eb", 3},
                                               {"E", 4},  {"F", 5},  {"F#", 6},  {"Gb", 6}, {"G", 7},  {"G#", 8},
                                               {"Ab", 8}, {"A", 9},  {"A#", 10}, {"Bb", 10}, {"B", 11}};
  // at throws for a key name missing from the table.
  return k.at(key);
}

std::vector<float> synthesize(const DemoTrack& t) {
  // 24 seconds at 22050 samples per second gives 529200 samples.
  size_t n = static_cast<size_t>(t.seconds * kRate);
  std::vector<float> out(n);
  // Relative to A at 220 Hz: A gives 220 Hz and C, 9 semitones lower, about 130.8 Hz.
  double root = 220.0 * std::pow(2.0, (semitoneOf(t.key) - 9) / 12.0);
  bool major = std::string(t.scale) == "major";
  // I–VI–IV–V style progression in the track's key, one chord per bar.
  int degrees[4][3] = {{0, major ? 4 : 3, 7}, {major ? 9 : 8, major ? 12 : 12, major ? 16 : 15}, {5, major ? 9 : 8, 12}, {7, major ? 11 : 10, 14}};
  double beat = 60.0 / t.bpm;
  for (size_t i = 0; i < n; ++i) {
    double time = static_cast<double>(i) / kRate;
    // A bar is four beats: at 122 bpm a beat lasts about 0.49 s, so the chord changes about every
    // 1.97 s and the four chords repeat.
    int bar = static_cast<int>(time / (beat * 4)) % 4;
    double s = 0;
    for (int v = 0; v < 3; ++v) s += std::sin(2 * kPi * root * std::pow(2.0, degrees[bar][v] / 12.0) * time);
    s *= 0.12;
    double sinceBeat = std::fmod(time, beat);
    // A 55 Hz tone that restarts on every beat and decays by e^-30 per second.
    s += 0.5 * std::exp(-sinceBeat * 30) * std::sin(2 * kPi * 55 * sinceBeat);  // kick
    // Half a second of fade-in and one second of fade-out, so the ends start and stop at silence.
    double fade = std::min({1.0, time / 0.5, (t.seconds - time) / 1.0});
    out[i] = static_cast<float>(std::clamp(s * fade, -1.0, 1.0));
  }
  return out;
}

// A 44-byte header for PCM mono 16-bit audio at kRate, followed by little-endian samples; the RIFF
// size is 36 plus the data length.
std::string wavBytes(const std::vector<float>& samples) {
  std::string out;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(data);
  // Samples are scaled by 32000, which stays within 16 bits since they were clamped to [-1, 1].
  for (float s : samples) u16(static_cast<uint16_t>(static_cast<int16_t>(s * 32000)));
  return out;
}

std::string peaksOf(const std::vector<float>& samples) {
  nlohmann::json peaks = nlohmann::json::array();
  // 200 buckets: 529200 samples gives 2646 per bucket. With fewer than 200 samples each bucket
  // holds one sample and the buckets past the end stay 0.
  size_t bucket = std::max<size_t>(1, samples.size() / 200);
  float top = 0;
  std::vector<float> raw;
  for (size_t b = 0; b < 200; ++b) {
    float m = 0;
    for (size_t i = b * bucket; i < std::min(samples.size(), (b + 1) * bucket); ++i) m = std::max(m, std::fabs(samples[i]));
    raw.push_back(m);
    top = std::max(top, m);
  }
  // Peaks are scaled so the loudest bucket is 1; an all-silent track gives all zeros instead of
  // dividing by 0.
  for (float m : raw) peaks.push_back(top > 0 ? m / top : 0);
  return peaksJson(peaks);
}

// MP3 through lame; an empty result when the encoder is missing or fails.
std::string encodeMp3(const std::filesystem::path& wav) {
  auto mp3 = wav;
  mp3.replace_extension(".mp3");
  pid_t pid = fork();
  if (pid == 0) {
    execlp("lame", "lame", "--quiet", "-b", "128", wav.c_str(), mp3.c_str(), static_cast<char*>(nullptr));
    // If lame can't be started, the child exits with 127, so the parent's status check returns "".
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  std::ifstream in(mp3, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The MP3 is removed once it has been read; the caller removes the WAV.
  std::filesystem::remove(mp3);
  return bytes;
}

}  // namespace

// Seeds a library for memberId: tags first, then each track's audio is synthesized, stored and
// written to a row, then an audio-less idea, and finally vaelos, plays, lyrics and a comment.
void seedDemoLibrary(Service& app, Connection& db, int64_t memberId) {
  const std::vector<DemoTrack> tracks = {
      {"Midnight Drive", "Demo", "A", "minor", 122, 24, "master", false, false, {"House", "Dark"}, 0.78},
      {"Glass Harbour", "Demo", "C", "major", 90, 20, "mix", true, false, {"Lo-fi", "Dreamy", "Piano"}, 0.42},
      {"Neon Rain", "Demo feat. Ivy", "F#", "minor", 128, 22, "released", true, true, {"House", "Female vocal"}, 0.85},
      {"Slow Tides", "Demo", "Eb", "major", 72, 26, "demo", false, false, {"Ambient", "Dreamy", "Sync"}, 0.21},
      {"Paper Planes", "Demo", "G", "major", 104, 18, "rough", true, false, {"Lo-fi", "Piano"}, 0.55},
      {"Night Shift", "Demo", "D", "minor", 174, 20, "idea", false, false, {"Dark", "Sync"}, 0.91},
      {"Sunday Static", "Demo", "Bb", "major", 96, 16, "demo", true, false, {"Lo-fi"}, 0.47},
  };
  const std::vector<std::pair<const char*, const char*>> tagDefs = {
      {"House", "genre"}, {"Lo-fi", "genre"},  {"Ambient", "genre"},      {"Dreamy", "mood"},
      {"Dark", "mood"},   {"Piano", "instrument"}, {"Female vocal", "vocal"}, {"Sync", "use-case"}};
  // colors[i] pairs with tagDefs[i], so both lists need the same length.
  const char* colors[] = {"#7a5e3a", "#3a7a5e", "#3a5e7a", "#7a3a5e", "#5e4b8a", "#2f6a6a", "#736a55", "#5e5e5e"};

  // Maps tag names to the new tag uids so that each track's tag names can be turned into uids.
  std::map<std::string, std::string> tagIds;
  {
    Transaction tx(db);
    for (size_t i = 0; i < tagDefs.size(); ++i) {
      auto uid = newId("tag");
      tagIds[tagDefs[i].first] = uid;
      db.prepare("INSERT INTO tags (uid, owner_id, name, color, category, created_at) VALUES (?, ?, ?, ?, ?, ?)")
          .bind(uid, memberId, tagDefs[i].first, colors[i], tagDefs[i].second, nowIso())
          .run();
    }
    tx.commit();
  }

  std::vector<std::string> trackIds;
  auto tmp = app.objects.tempDir();
  for (size_t i = 0; i < tracks.size(); ++i) {
    const auto& t = tracks[i];
    auto samples = synthesize(t);
    auto wav = wavBytes(samples);
    // WAV is the default; a track marked mp3 switches only when encoding produces bytes, so
    // without lame it is still stored as WAV.
    std::string bytes = wav, format = "WAV";
    if (t.mp3) {
      auto wavPath = tmp / ("demo-" + randomToken(8) + ".wav");
      { std::ofstream(wavPath, std::ios::binary) << wav; }
      auto mp3 = encodeMp3(wavPath);
      std::filesystem::remove(wavPath);
      if (!mp3.empty()) {
        bytes = std::move(mp3);
        format = "MP3";
      }
    }
    // The object's extension follows the format that was actually stored, "wav" or "mp3".
    auto key = ObjectStore::newKey(memberId, "audio", lowerAscii(format));
    if (!app.objects.put(key, bytes)) throw std::runtime_error("cannot store the demo audio");
    nlohmann::json tags = nlohmann::json::array();
    for (const char* tag : t.tags) tags.push_back(tagIds[tag]);
    nlohmann::json credits = {{{"name", "Demo"}, {"role", "Producer"}}, {{"name", "Ivy Hart"}, {"role", "Songwriter"}}};
    nlohmann::json splits = {{{"side", "master"}, {"name", "Demo"}, {"pct", 100}},
                             {{"side", "writer"}, {"name", "Demo"}, {"pct", 50}},
                             {{"side", "writer"}, {"name", "Ivy Hart"}, {"pct", 50}}};
    std::optional<std::string> release, clearance;
    // Only "released" and "master" tracks get release and clearance details; the others leave both
    // null.
    if (std::string(t.status) == "released" || std::string(t.status) == "master") {
      release = nlohmann::json{{"label", "Nightbloom Records"}, {"isrc", "QZ-DEM-24-0000" + std::to_string(i + 1)},
                               {"releaseDate", "2024-06-0" + std::to_string(i + 1)}, {"primaryGenre", "Electronic"}}
                    .dump();
      clearance = nlohmann::json{{"status", i % 2 ? "cleared" : "one-stop"}, {"masterControl", "Demo"}}.dump();
    }
    auto uid = newId("trk");
    // Spread the added dates over the last weeks, newest first in the list.
    auto added = isoFromUnix(nowUnix() - static_cast<int64_t>(tracks.size() - i) * 86400 * 3);
    db.prepare(
          "INSERT INTO tracks (uid, owner_id, title, artist_name, status, is_explicit, added_at, version_label, "
          "duration_seconds, file_format, file_size_bytes, audio_key, artwork, peaks, tag_ids, bpm, musical_key, scale, "
          "camelot, energy, analysis_status, clearance, release_info, credits, splits, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'done', ?, ?, ?, ?, ?)")
        .bind(uid, memberId, t.title, t.artist, t.status, t.isExplicit, added,
              i % 3 == 0 ? std::optional<std::string>("1." + std::to_string(i)) : std::nullopt, t.seconds, format,
              bytes.size(), key, paletteFor(uid), peaksOf(samples), tags.dump(), t.bpm, t.key, t.scale,
              camelotFor(std::string_view(t.key), std::string_view(t.scale)), t.energy, clearance, release,
              credits.dump(), splits.dump(), added)
        .run();
    trackIds.push_back(uid);
  }

  // An idea without audio yet, oldest of all so it is listed last: the player runs its
  // silent clock through it.
  {
    auto uid = newId("trk");
    // (7 + 1) × 3 = 24 days back, older than any track above.
    auto added = isoFromUnix(nowUnix() - static_cast<int64_t>(tracks.size() + 1) * 86400 * 3);
    db.prepare(
          "INSERT INTO tracks (uid, owner_id, title, artist_name, status, added_at, duration_seconds, artwork, "
          "analysis_status, credits, updated_at) VALUES (?, ?, 'Hook idea (no audio yet)', 'Demo', 'idea', ?, 95, ?, "
          "'pending', ?, ?)")
        .bind(uid, memberId, added, paletteFor(uid),
              nlohmann::json{{{"name", "Demo"}, {"role", "Songwriter"}}}.dump(), added)
        .run();
  }

  // Looks up a track's internal row id from its uid, which plays, lyrics and comments refer to.
  auto trackRow = [&](const std::string& uid) {
    auto& st = db.prepare("SELECT id FROM tracks WHERE uid = ?");
    st.bind(uid);
    st.step();
    auto id = st.i64(0);
    st.reset();
    return id;
  };
  Transaction tx(db);
  auto now = nowIso();
  auto vaelo = [&](const char* name, const char* kind, std::vector<std::string> ids, bool smart,
                   std::optional<std::string> rules, std::optional<std::string> folder) {
    auto uid = newId("vlo");
    db.prepare(
          "INSERT INTO vaelos (uid, owner_id, name, artist, kind, track_ids, is_smart, smart_rules, cover, folder, "
          "tag_ids, created_at, updated_at) VALUES (?, ?, ?, 'Demo', ?, ?, ?, ?, ?, ?, '[]', ?, ?)")
        .bind(uid, memberId, name, kind, nlohmann::json(ids).dump(), smart, rules, paletteFor(uid), folder, now, now)
        .run();
  };
  vaelo("Summer pitches", "vaelo", {trackIds[1], trackIds[4], trackIds[6]}, false, std::nullopt, std::nullopt);
  vaelo("Night Drive EP", "project", {trackIds[0], trackIds[2], trackIds[5]}, false, std::nullopt,
        std::string("Releases"));
  // The smart vaelo stores only its rules (bpm of at least 120 and the "Dark" tag) with an empty
  // track list.
  vaelo("Fast & dark", "vaelo", {}, true,
        nlohmann::json{{"bpmMin", 120}, {"tagIds", {tagIds["Dark"]}}}.dump(), std::nullopt);

  // Track 0 is played twice and tracks 3 and 2 once each.
  for (int k : {3, 0, 2, 0}) {
    db.prepare("INSERT INTO plays (track_id, listener_id, played_at) VALUES (?, ?, ?)")
        .bind(trackRow(trackIds[static_cast<size_t>(k)]), memberId, nowIso())
        .run();
  }
  // The lyric segments have start times but no end times.
  db.prepare(
        "INSERT INTO lyrics (track_id, content, segments, is_edited, updated_at) VALUES (?, ?, ?, 1, ?)")
      .bind(trackRow(trackIds[2]), "City lights are falling\nNeon rain is calling",
            nlohmann::json{{{"start", 2.0}, {"end", nullptr}, {"text", "City lights are falling"}},
                           {{"start", 6.5}, {"end", nullptr}, {"text", "Neon rain is calling"}}}
                .dump(),
            now)
      .run();
  db.prepare(
        "INSERT INTO comments (uid, track_id, author_id, body, timestamp_seconds, version_label, created_at) "
        "VALUES (?, ?, ?, 'Bring the pad in two bars earlier here.', 8.0, '1.0', ?)")
      .bind(newId("cmt"), trackRow(trackIds[0]), memberId, now)
      .run();
  tx.commit();
}

}  // namespace vaelo::server
