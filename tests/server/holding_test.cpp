// The service under bad input, races and crashes: deep JSON, body-less requests, stored files
// that never change, one server per data folder, check-then-write races, the command line
// beside a running upload, and a kill during an upload.
#include "social_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

using namespace vaelo::test;
namespace fs = std::filesystem;

namespace {

// Sends raw bytes and returns what the server answered within `seconds` (empty when nothing).
std::string rawExchange(int port, const std::string& request, int seconds) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "";
  }
  // The receive timeout bounds every recv, so a server that sends nothing ends the loop after
  // `seconds` with an empty answer instead of hanging the test.
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  send(fd, request.data(), request.size(), 0);
  std::string answer;
  char buf[4096];
  ssize_t n;
  // The loop ends when the server closes (recv returns 0), when recv fails, or when the timeout
  // expires (both return -1).
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
    answer.append(buf, static_cast<size_t>(n));
    // Only the status line is checked, so reading stops at the end of the headers and any body is
    // left unread.
    if (answer.find("\r\n\r\n") != std::string::npos) break;
  }
  close(fd);
  return answer;
}

// Runs `count` calls at the same moment and returns their results.
template <class F>
auto together(int count, F call) {
  // One shared future lets every thread block on the same signal, so none starts its call before
  // all have been launched.
  std::promise<void> go;
  auto start = go.get_future().share();
  std::vector<std::future<decltype(call(0))>> runs;
  for (int i = 0; i < count; ++i)
    runs.push_back(std::async(std::launch::async, [&, i] {
      start.wait();
      return call(i);
    }));
  go.set_value();
  std::vector<decltype(call(0))> results;
  // get() is taken in launch order, so results[i] belongs to call(i); an exception thrown inside a
  // call is rethrown here.
  for (auto& r : runs) results.push_back(r.get());
  return results;
}

// A presigned PUT whose body arrives in two halves; `between` runs after the first half.
Reply slowPut(const std::string& url, const std::string& bytes, const std::function<void()>& between) {
  auto hostStart = url.find("://") + 3;
  auto pathStart = url.find('/', hostStart);
  auto hostPort = url.substr(hostStart, pathStart - hostStart);
  httplib::Client cli("127.0.0.1", std::stoi(hostPort.substr(hostPort.rfind(':') + 1)));
  cli.set_read_timeout(30);
  cli.set_write_timeout(30);
  size_t half = bytes.size() / 2;
  // httplib calls the provider again at the offset reached so far. For 10 bytes, the first call
  // writes 5, and the second call at offset 5 runs `between` and then writes the last 5.
  auto res = cli.Put(url.substr(pathStart), bytes.size(),
                     [&](size_t offset, size_t, httplib::DataSink& sink) {
                       if (offset == 0) return sink.write(bytes.data(), half);
                       between();
                       return sink.write(bytes.data() + offset, bytes.size() - offset);
                     },
                     "application/octet-stream");
  Reply r;
  // A status of -1 marks a request that got no response at all, as when the server dies mid-body.
  r.status = res ? res->status : -1;
  if (res) r.raw = res->body;
  return r;
}

}  // namespace

class HoldingTest : public ThreeMemberSuite<HoldingTest> {};

TEST_F(HoldingTest, DeeplyNestedJsonIsRefusedAndTheServerLives) {
  // The 100000 brackets are balanced, so only the depth can make the server refuse this body.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto deepIn = [&](const std::string& member) { return "{\"" + member + "\": " + deep + "}"; };
  EXPECT_EQ(alice->send("PATCH", "/api/me", deep, "application/json").status, 400);
  EXPECT_EQ(alice->send("PATCH", "/api/me", deepIn("settings"), "application/json").status, 400);
  auto payload = alice->multipart("/api/messages", {{"payload", deepIn("songs"), "", ""}});
  EXPECT_EQ(payload.status, 400);
  EXPECT_NE(payload.body["error"].get<std::string>().find("nested"), std::string::npos) << payload.raw;
  EXPECT_EQ(alice->send("POST", "/api/vaelos", deepIn("smartRules"), "application/json").status, 400);
  // Nesting a normal body uses stays accepted, and brackets inside texts don't count.
  auto fine = alice->patch("/api/me", {{"settings", {{"epkSocials", {{"site", std::string(500, '[')}}}}}});
  EXPECT_EQ(fine.status, 200) << fine.raw;
  EXPECT_EQ(alice->get("/api/me").status, 200);
}

TEST_F(HoldingTest, ABodylessRequestIsAnsweredAtOnce) {
  auto started = std::chrono::steady_clock::now();
  // The request has no Content-Length and no body; the server must refuse it at once rather than
  // wait for bytes that never come.
  auto answer = rawExchange(server->port(),
                            "POST /api/vaelos HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice->key() +
                                "\r\n\r\n",
                            10);
  auto took = std::chrono::steady_clock::now() - started;
  // rfind with position 0 tests that the answer starts with this status line.
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_LT(took, std::chrono::seconds(3));
  // A route that needs no body just runs.
  answer = rawExchange(server->port(),
                       "POST /api/notifications HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice->key() +
                           "\r\n\r\n",
                       10);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(HoldingTest, StoredFilesNeverChange) {
  auto presign = alice->post("/api/tracks/r2-presign", {{"key", "audio/once.wav"}});
  ASSERT_EQ(presign.status, 200);
  auto first = makeWav(0.3), second = makeWav(0.6);
  ASSERT_EQ(putTo(presign.body["url"], first).status, 200);
  auto track = alice->post("/api/tracks/finalize", {{"blobUrl", "audio/once.wav"}, {"filename", "Once.wav"}});
  ASSERT_EQ(track.status, 200);
  // Once an object is stored, the same presigned URL can no longer overwrite it.
  EXPECT_EQ(putTo(presign.body["url"], second).status, 409);
  EXPECT_EQ(alice->post("/api/tracks/r2-presign", {{"key", "audio/once.wav"}}).status, 409);
  EXPECT_EQ(fetch(track.body["track"]["audioUrl"]).raw, first);
  // Two uploads racing for one fresh key: one wins whole, the other is refused.
  auto race = alice->post("/api/tracks/r2-presign", {{"key", "audio/race.wav"}}).body["url"].get<std::string>();
  // The two uploads carry different contents (i == 1 sends first, i == 0 sends second), so the set
  // must hold exactly one 200 and one 409.
  auto statuses = together(2, [&](int i) { return putTo(race, i ? first : second).status; });
  EXPECT_EQ(std::set<int>(statuses.begin(), statuses.end()), (std::set<int>{200, 409}));
}

TEST_F(HoldingTest, OneServerOwnsADataFolder) {
  // `timeout 20` bounds a second server that wrongly starts serving, and the echo appends the
  // shell's exit status so the output shows how the process ended.
  std::string cmd = "timeout 20 '" + serverBinary() + "' serve --port 0 --data '" + server->dataDir().string() +
                    "' 2>&1; echo \"exit $?\"";
  std::string output;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  pclose(p);
  EXPECT_NE(output.find("already serving"), std::string::npos) << output;
  EXPECT_NE(output.find("exit 1"), std::string::npos) << output;
  EXPECT_EQ(alice->get("/api/me").status, 200);
}

TEST_F(HoldingTest, CheckThenWriteRacesHaveOneWinner) {
  // Sixteen first reads of a new member's referral code agree on one code.
  auto fresh = server->member("racer");
  // A non-200 reply becomes a distinct "status N" string, so a failed read also breaks the
  // single-code check and shows in the message.
  auto codes = together(16, [&](int) {
    auto r = fresh.get("/api/referrals");
    return r.status == 200 ? r.body["referral"]["code"].get<std::string>() : "status " + std::to_string(r.status);
  });
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 1u) << nlohmann::json(codes);

  // A one-person link opened by three members at once lets in exactly one.
  auto track = uploadTrackId(*alice, "Only one");
  const Api* members[] = {bob.get(), carol.get(), &fresh};
  // Several rounds give the race more than one chance to let two members in through a single-use
  // link.
  for (int round = 0; round < 4; ++round) {
    auto link = alice->post("/api/shares", {{"targetType", "track"}, {"targetId", track}, {"maxUses", 1}})
                    .body["share"]["slug"].get<std::string>();
    auto statuses = together(3, [&](int i) { return members[i]->get("/api/share/" + link).status; });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1) << nlohmann::json(statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 403), 2) << nlohmann::json(statuses);
  }

  // Saving one inbox submission twice at once makes one track.
  auto inbox = bob->post("/api/inboxes", {{"name", "Race"}}).body["inbox"];
  httplib::Client fan("127.0.0.1", server->port());
  // Three fan submissions are posted without a key, so the loop below has several submissions to
  // race on.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(fan.Post("/i/" + inbox["slug"].get<std::string>(),
                       httplib::MultipartFormDataItems{{"name", "Fan", "", ""},
                                                       {"file", makeWav(0.1), "Song.wav", "audio/wav"}})
                  ->status,
              200);
  auto submissions = bob->get("/api/inboxes/" + inbox["id"].get<std::string>()).body["inbox"]["submissions"];
  auto before = bob->get("/api/tracks").body["tracks"].size();
  for (const auto& s : submissions) {
    // Two simultaneous saves of one submission must both return the same track id instead of
    // creating two tracks.
    auto ids = together(2, [&](int) {
      return bob->post("/api/inbox-submissions/" + s["id"].get<std::string>() + "/save").body["track"]["id"];
    });
    EXPECT_EQ(ids[0], ids[1]);
  }
  // The track count grows by exactly one per submission, so no racing save added a duplicate.
  EXPECT_EQ(bob->get("/api/tracks").body["tracks"].size(), before + submissions.size());
}

TEST_F(HoldingTest, SettingsTextsRefuseNul) {
  // The length constructor keeps the embedded NUL; built from the literal alone, the string would
  // stop after "a".
  std::string nul("a\0b", 3);
  EXPECT_EQ(alice->patch("/api/me", {{"settings", {{"workflow", nul}}}}).status, 400);
  // A NUL is refused even under an unknown key nested one level deep.
  EXPECT_EQ(alice->patch("/api/me", {{"settings", {{"somethingNew", {{"deeper", nul}}}}}}).status, 400);
  EXPECT_EQ(alice->patch("/api/me", {{"settings", {{"epkSocials", {{"site", nul}}}}}}).status, 400);
  EXPECT_EQ(alice->patch("/api/me", {{"settings", {{"workflow", "sync"}}}}).status, 200);
}

TEST_F(HoldingTest, TheCommandLineWorksBesideAnUploadInFlight) {
  auto presign = alice->post("/api/tracks/r2-presign", {{"key", "audio/beside.wav"}});
  ASSERT_EQ(presign.status, 200);
  auto wav = makeWav(4.0);
  std::string printed;
  // `between` runs while the upload is half sent, so the command line has to finish its work while
  // the server still holds an open upload.
  auto put = slowPut(presign.body["url"], wav, [&] { printed = server->command({"add-member", "newcomer"}); });
  EXPECT_NE(printed.find("Connection key"), std::string::npos) << printed;
  ASSERT_EQ(put.status, 200) << put.raw;
  auto track = alice->post("/api/tracks/finalize", {{"blobUrl", "audio/beside.wav"}, {"filename", "Beside.wav"}});
  ASSERT_EQ(track.status, 200) << track.raw;
  EXPECT_EQ(fetch(track.body["track"]["audioUrl"]).raw, wav);
}

// Its own server: the kill and restart move it to a new port.
TEST(HoldingAloneTest, AKilledServerPublishesNoHalfFile) {
  ServerProcess server;
  auto alice = server.member("alice");
  auto presign = alice.post("/api/tracks/r2-presign", {{"key", "audio/killed.wav"}});
  ASSERT_EQ(presign.status, 200);
  auto put = slowPut(presign.body["url"], makeWav(4.0), [&] {
    // The pause lets the first half of the body reach the server before it is killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first half is in the server
    server.kill();
  });
  EXPECT_NE(put.status, 200);
  server.restart();
  auto objects = server.dataDir() / "objects";
  // After the restart, no stored file may carry the killed key's name, so the partial body was
  // never published.
  for (const auto& entry : fs::recursive_directory_iterator(objects))
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.path().filename().string().find("killed"), std::string::npos) << entry.path();
    }
  // The temporary folder must be empty, meaning the half-written file was removed.
  EXPECT_TRUE(fs::is_empty(objects / ".tmp"));
  Api again(server.port(), alice.key());
  // Finalizing the killed key fails because no object was ever stored under it.
  EXPECT_EQ(again.post("/api/tracks/finalize", {{"blobUrl", "audio/killed.wav"}}).status, 400);
  // The key is still free for a whole upload.
  auto retry = again.post("/api/tracks/r2-presign", {{"key", "audio/killed.wav"}});
  // The killed upload left no claim on the key, so a new presign and a whole upload to it succeed.
  ASSERT_EQ(retry.status, 200);
  EXPECT_EQ(putTo(retry.body["url"], makeWav(0.2)).status, 200);
}
