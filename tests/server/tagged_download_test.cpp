// Downloads carry the catalogue's facts: every audio format TagLib writes, read back by mutagen
// and ffprobe; the audio decodes to the same PCM as the stored file, which never changes; a
// share gives only the facts its scope includes; a file TagLib cannot write arrives as stored.
#include "social_fixture.hpp"

#include <cstdio>
#include <fstream>
#include <random>

using namespace vaelo::test;
namespace fs = std::filesystem;

namespace {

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

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct Work {
  fs::path dir = fs::temp_directory_path() / ("vaelo-tags-" + std::to_string(::getpid()));
  Work() { fs::create_directories(dir); }
  ~Work() { fs::remove_all(dir); }
};

// The file's tags as mutagen reads them (one shape for every format).
nlohmann::json mutagenTags(const fs::path& file) {
  auto script = fs::path(VAELO_READERS_DIR) / "tags_read.py";
  auto out = run("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1");
  auto j = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << out;
  return j;
}

// Title and artist as ffprobe finds them, in the container's tags or the stream's (Ogg).
nlohmann::json ffprobeTags(const fs::path& file) {
  auto out = run("ffprobe -v error -show_format -show_streams -of json '" + file.string() + "'");
  auto j = nlohmann::json::parse(out, nullptr, false);
  nlohmann::json tags = nlohmann::json::object();
  auto take = [&](const nlohmann::json& t) {
    if (!t.is_object()) return;
    for (auto& [k, v] : t.items()) {
      std::string lower;
      for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      tags[lower] = v;
    }
  };
  if (!j.is_discarded()) {
    take(j["format"].value("tags", nlohmann::json()));
    for (const auto& s : j["streams"]) take(s.value("tags", nlohmann::json()));
  }
  return tags;
}

std::string pcmHash(const fs::path& file) {
  return run("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f s16le - | sha256sum | cut -d' ' -f1");
}

nlohmann::json uploadBytes(const Api& api, const std::string& filename, const std::string& bytes) {
  auto ext = filename.substr(filename.rfind('.') + 1);
  std::string key = "audio/" + std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}()) + "." + ext;
  auto presign = api.post("/api/tracks/r2-presign", {{"key", key}});
  EXPECT_EQ(presign.status, 200) << presign.raw;
  EXPECT_EQ(putTo(presign.body["url"], bytes).status, 200);
  auto done = api.post("/api/tracks/finalize", {{"blobUrl", key}, {"filename", filename}, {"fileSizeBytes", bytes.size()}});
  EXPECT_EQ(done.status, 200) << done.raw;
  return done.body["track"];
}

// Every format the catalogue takes as a track's audio. (The tagger also writes Ogg Vorbis and
// Opus, which the service accepts only as other files.)
const char* const kEncoders[][2] = {
    {"mp3", "-c:a libmp3lame -b:a 128k"}, {"wav", "-c:a pcm_s16le"}, {"aiff", "-c:a pcm_s16be"},
    {"flac", "-c:a flac"},                {"m4a", "-c:a aac -b:a 128k"},
};

}  // namespace

class TaggedDownloadTest : public ThreeMemberSuite<TaggedDownloadTest> {
 protected:
  static inline Work work;

  static fs::path fixture(const std::string& ext) {
    auto path = work.dir / ("fixture." + ext);
    if (!fs::exists(path)) {
      for (const auto& [e, codec] : kEncoders)
        if (ext == e)
          run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=1.5:sample_rate=44100' -ac 2 " +
              std::string(codec) + " '" + path.string() + "'");
    }
    return path;
  }

  // A track of `ext` with the catalogue's facts and a cover.
  static std::string catalogued(const std::string& ext) {
    auto track = uploadBytes(*alice, "track_final_v3." + ext, readFile(fixture(ext)));
    std::string id = track["id"];
    auto r = alice->patch("/api/tracks/" + id,
                          {{"title", "Night Drive"}, {"artistName", "Ana Vale"}, {"bpm", 124}, {"key", "A"}, {"scale", "minor"},
                           {"releaseInfo", {{"isrc", "GB-ABC-25-00001"}, {"label", "Low Tide"}, {"releaseDate", "2025-03-01"},
                                            {"primaryGenre", "House"}, {"copyright", "2025 Low Tide"}}},
                           {"credits", {{{"name", "Ana Vale"}, {"role", "Composer"}}, {{"name", "Bo Lind"}, {"role", "Lyricist"}}}}});
    EXPECT_EQ(r.status, 200) << r.raw;
    httplib::Client cli("127.0.0.1", server->port());
    auto art = cli.Post("/api/tracks/" + id + "/artwork", {{"Authorization", "Bearer " + alice->key()}},
                        httplib::MultipartFormDataItems{{"file", tinyPng(), "cover.png", "image/png"}});
    EXPECT_TRUE(art && art->status == 200) << (art ? art->body : "no answer");
    return id;
  }

  static fs::path download(const std::string& url, const std::string& name) {
    auto r = fetch(url);
    EXPECT_EQ(r.status, 200) << url;
    auto path = work.dir / name;
    writeFile(path, r.raw);
    return path;
  }
};

TEST_F(TaggedDownloadTest, EveryFormatCarriesTheFactsWithTheSameAudioAndTheStoredFileUntouched) {
  for (const auto& [ext, codec] : kEncoders) {
    SCOPED_TRACE(ext);
    auto id = catalogued(ext);
    auto track = alice->get("/api/tracks/" + std::string(id)).body["track"];
    auto file = download(track["downloadUrl"], std::string("tagged.") + ext);
    auto t = mutagenTags(file);
    auto& tags = t["tags"];
    EXPECT_EQ(tags["title"], nlohmann::json({"Night Drive"}));
    EXPECT_EQ(tags["artist"], nlohmann::json({"Ana Vale"}));
    EXPECT_EQ(tags["isrc"], nlohmann::json({"GB-ABC-25-00001"}));
    EXPECT_EQ(tags["label"], nlohmann::json({"Low Tide"}));
    EXPECT_EQ(tags["genre"], nlohmann::json({"House"}));
    EXPECT_EQ(tags["copyright"], nlohmann::json({"2025 Low Tide"}));
    EXPECT_EQ(tags["date"], nlohmann::json({"2025-03-01"}));
    EXPECT_EQ(tags["bpm"], nlohmann::json({"124"}));
    EXPECT_EQ(tags["key"], nlohmann::json({"Am"}));
    EXPECT_EQ(tags["composer"], nlohmann::json({"Ana Vale"}));
    EXPECT_EQ(tags["lyricist"], nlohmann::json({"Bo Lind"}));
    ASSERT_TRUE(tags["comment"].is_array());
    EXPECT_NE(tags["comment"][0].get<std::string>().find("vaelo"), std::string::npos);
    ASSERT_EQ(t["pictures"].size(), 1u) << t.dump();
    EXPECT_EQ(t["pictures"][0]["mime"], "image/png");
    EXPECT_EQ(t["pictures"][0]["bytes"], tinyPng().size());
    if (std::string(ext) == "mp3" || std::string(ext) == "wav" || std::string(ext) == "aiff") {
      EXPECT_EQ(t["id3"], "2.4.0");
    }

    auto probed = ffprobeTags(file);
    EXPECT_EQ(probed.value("title", ""), "Night Drive") << probed.dump();
    EXPECT_EQ(probed.value("artist", ""), "Ana Vale") << probed.dump();
    EXPECT_EQ(pcmHash(file), pcmHash(fixture(ext)));

    // Playing and the stored object stay as uploaded.
    EXPECT_EQ(fetch(track["audioUrl"]).raw, readFile(fixture(ext)));
    // The second download is the kept copy; an edit makes a new one in its place.
    EXPECT_EQ(fetch(track["downloadUrl"]).raw, readFile(file));
    ASSERT_EQ(alice->patch("/api/tracks/" + id, {{"title", "Night Drive (edit)"}}).status, 200);
    auto edited = download(alice->get("/api/tracks/" + id).body["track"]["downloadUrl"], std::string("edited.") + ext);
    EXPECT_EQ(mutagenTags(edited)["tags"]["title"], nlohmann::json({"Night Drive (edit)"}));
  }
  // One kept copy per object: the edits replaced theirs.
  size_t kept = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(server->dataDir() / "tagged")) ++kept;
  EXPECT_EQ(kept, std::size(kEncoders));
}

TEST_F(TaggedDownloadTest, HostileTitleIsWrittenAndReadBackIntact) {
  auto id = catalogued("mp3");
  // Longer than the editor allows, as an older or imported row may hold.
  const std::string title = "He said \"stop\" it's 'fine' \x01\x1f end " + std::string(2000, 'x') + " שלום עולם \u202Eمرحبا";
  std::string quoted;
  for (char c : title) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  sql(*server, "UPDATE tracks SET title = '" + quoted + "' WHERE uid = '" + id + "'");
  for (const auto& ext : {"mp3", "flac", "m4a"}) {
    SCOPED_TRACE(ext);
    auto other = catalogued(ext);
    sql(*server, "UPDATE tracks SET title = '" + quoted + "' WHERE uid = '" + other + "'");
    auto file = download(alice->get("/api/tracks/" + other).body["track"]["downloadUrl"], std::string("hostile.") + ext);
    EXPECT_EQ(mutagenTags(file)["tags"]["title"], nlohmann::json({title}));
    EXPECT_EQ(pcmHash(file), pcmHash(fixture(ext)));
  }
}

TEST_F(TaggedDownloadTest, ShareDownloadsCarryOnlyWhatTheScopeIncludesAndForgedGrantsGetTheStoredFile) {
  auto id = catalogued("flac");
  auto s = alice->post("/api/shares", {{"targetType", "track"}, {"targetId", id}, {"toUsername", "bob"},
                                       {"permission", "download"}, {"scope", {{"credits", true}}}});
  ASSERT_EQ(s.status, 200) << s.raw;
  std::string slug = s.body["share"]["slug"];
  auto shared = bob->get("/api/share/" + slug);
  ASSERT_EQ(shared.status, 200) << shared.raw;
  std::string url = shared.body["tracks"][0]["downloadUrl"];
  auto tags = mutagenTags(download(url, "shared.flac"))["tags"];
  EXPECT_EQ(tags["title"], nlohmann::json({"Night Drive"}));
  EXPECT_EQ(tags["composer"], nlohmann::json({"Ana Vale"}));
  EXPECT_FALSE(tags.contains("isrc")) << "release details were not shared";
  EXPECT_FALSE(tags.contains("label"));
  EXPECT_NE(tags["comment"][0].get<std::string>().find("/s/" + slug), std::string::npos);

  // A grant changed by hand no longer matches its signature: the file comes as stored.
  auto forged = url;
  auto at = forged.find("~c~");
  ASSERT_NE(at, std::string::npos) << forged;
  forged.replace(at, 3, "~cr~");
  EXPECT_EQ(fetch(forged).raw, readFile(fixture("flac")));

  // A stream-only share offers no download at all.
  auto stream = alice->post("/api/shares", {{"targetType", "track"}, {"targetId", id}, {"toUsername", "carol"},
                                            {"permission", "stream"}});
  ASSERT_EQ(stream.status, 200);
  auto seen = carol->get("/api/share/" + stream.body["share"]["slug"].get<std::string>());
  EXPECT_FALSE(seen.body["tracks"][0].contains("downloadUrl"));
}

TEST_F(TaggedDownloadTest, FileTagLibCannotWriteArrivesAsStored) {
  // A FLAC name over bytes without a FLAC stream: TagLib cannot open it, so nothing is written.
  std::string junk(4096, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 251);
  auto track = uploadBytes(*alice, "broken.flac", junk);
  if (track.is_null()) GTEST_SKIP() << "the service refused the file at upload";
  auto url = alice->get("/api/tracks/" + track["id"].get<std::string>()).body["track"]["downloadUrl"].get<std::string>();
  EXPECT_EQ(fetch(url).raw, junk);
}
