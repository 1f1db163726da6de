/*
 * Runs the real server binary as a child process on a private temporary data folder and talks to
 * it over HTTP on 127.0.0.1. ServerProcess forks the binary, reads the port from its first stdout
 * line, and runs other subcommands on the same folder through a shell. Api sends bearer-keyed
 * requests through a fresh httplib client per call and turns each result into a Reply. The free
 * helpers presign, PUT and finalize generated WAV audio in the way the upload path expects.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

namespace vaelo::test {

namespace fs = std::filesystem;

// Prefers VAELO_BUILD_DIR/server/vaelo-server when the variable is non-empty and that file exists;
// otherwise uses the compile-time path.
std::string serverBinary() {
  if (const char* dir = std::getenv("VAELO_BUILD_DIR"); dir && *dir) {
    auto p = fs::path(dir) / "server" / "vaelo-server";
    if (fs::exists(p)) return p.string();
  }
  return VAELO_SERVER_BIN;
}

fs::path vectorsDir() { return VAELO_VECTORS_DIR; }

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

namespace {

// A transport failure gives status -1 with a null body. A non-JSON body is parsed without throwing
// and becomes null, while raw keeps the text.
Reply toReply(const httplib::Result& result) {
  Reply r;
  if (!result) {
    r.status = -1;
    return r;
  }
  r.status = result->status;
  r.raw = result->body;
  r.headers = result->headers;
  r.body = nlohmann::json::parse(r.raw, nullptr, false);
  if (r.body.is_discarded()) r.body = nullptr;
  return r;
}

// A 5 s connect limit makes a dead server fail quickly; the 60 s read and write limits leave room
// for slow uploads and processing.
httplib::Client makeClient(int port) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_read_timeout(60);
  cli.set_write_timeout(60);
  return cli;
}

}  // namespace

// An empty key (anonymous()) sends no Authorization header at all.
httplib::Headers authHeaders(const std::string& key, httplib::Headers extra) {
  if (!key.empty()) extra.emplace("Authorization", "Bearer " + key);
  return extra;
}

Reply Api::get(const std::string& path, httplib::Headers extra) const {
  auto cli = makeClient(port_);
  return toReply(cli.Get(path, authHeaders(key_, std::move(extra))));
}

Reply Api::del(const std::string& path) const {
  auto cli = makeClient(port_);
  return toReply(cli.Delete(path, authHeaders(key_, {})));
}

// Handles only POST, PUT, PATCH and DELETE; DELETE may carry a body here, unlike del(). Any other
// method name throws invalid_argument.
Reply Api::send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& contentType, httplib::Headers extra) const {
  auto cli = makeClient(port_);
  auto headers = authHeaders(key_, std::move(extra));
  if (method == "POST") return toReply(cli.Post(path, headers, body, contentType));
  if (method == "PUT") return toReply(cli.Put(path, headers, body, contentType));
  if (method == "PATCH") return toReply(cli.Patch(path, headers, body, contentType));
  if (method == "DELETE") return toReply(cli.Delete(path, headers, body, contentType));
  throw std::invalid_argument(method);
}

Reply Api::post(const std::string& path, const nlohmann::json& body) const {
  return send("POST", path, body.dump(), "application/json");
}
Reply Api::patch(const std::string& path, const nlohmann::json& body) const {
  return send("PATCH", path, body.dump(), "application/json");
}
Reply Api::put(const std::string& path, const nlohmann::json& body) const {
  return send("PUT", path, body.dump(), "application/json");
}

Reply Api::multipart(const std::string& path, const httplib::MultipartFormDataItems& items) const {
  auto cli = makeClient(port_);
  return toReply(cli.Post(path, authHeaders(key_, {}), items));
}

// mkdtemp replaces XXXXXX in place with a fresh directory, which becomes the server's --data
// folder, and the server starts at once.
ServerProcess::ServerProcess(std::vector<std::string> extraArgs) : extraArgs_(std::move(extraArgs)) {
  std::string tmpl = (fs::temp_directory_path() / "vaelo-server-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dataDir_ = tmpl;
  start();
}

// Stops the child before deleting its folder; the error_code overload keeps a failed removal from
// throwing in a destructor.
ServerProcess::~ServerProcess() {
  stop();
  std::error_code ec;
  fs::remove_all(dataDir_, ec);
}

// The child writes stdout into a pipe, and the parent reads it one byte at a time up to the first
// newline. Passing --port 0 means the real port has to be taken from that line.
void ServerProcess::start() {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {serverBinary(), "serve", "--port", "0", "--data", dataDir_.string()};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  pid_ = fork();
  if (pid_ == 0) {
    // Only stdout is redirected; stderr stays with the test run.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit leaves the parent's atexit handlers and stdio buffers
    // untouched.
    _exit(127);
  }
  // Closing the parent's write end lets read() return 0 if the child exits without printing.
  close(out[1]);
  std::string line;
  char c;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && read(out[0], &c, 1) == 1) {
    if (c == '\n') break;
    line.push_back(c);
  }
  close(out[0]);
  // The port is whatever follows the last colon, e.g. a line ending ":41234" gives 41234.
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos)
    throw std::runtime_error("vaelo-server did not start: " + line);
  port_ = std::stoi(line.substr(colon + 1));
}

// Sends SIGTERM, then polls 100 times 50 ms apart, about 5 s, before falling back to SIGKILL and a
// blocking wait. Setting pid_ to -1 makes any later stop() or kill() a no-op.
void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Ends the child immediately with no chance to flush or clean up, and reaps it; the data folder
// remains for restart().
void ServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// The new process may listen on a different port, so port_ is refreshed and Api objects built
// before this keep the old one.
void ServerProcess::restart() {
  stop();
  start();
}

// Each argument is wrapped in single quotes for the shell, --data is appended after them, and 2>&1
// merges stderr into the returned text.
std::string ServerProcess::command(const std::vector<std::string>& args) const {
  std::string cmd = "'" + serverBinary() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " --data '" + dataDir_.string() + "' 2>&1";
  std::string output;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
  pclose(p);
  return output;
}

std::string ServerProcess::addMember(const std::string& name) const {
  auto out = command({"add-member", name});
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Trailing newlines and spaces are trimmed and the last word is returned, e.g. "... key abc\n"
  // gives "abc". Output with no space is returned whole, because npos + 1 wraps to 0.
  return out.substr(out.rfind(' ') + 1);
}

// Combines add-member with onboarding under the same name, and throws on any non-200 so a fixture
// fails at setup.
Api ServerProcess::member(const std::string& username) {
  Api api(port_, addMember(username));
  auto r = api.post("/api/auth/onboarding",
                    {{"username", username}, {"displayName", username}, {"tosAccepted", true}});
  if (r.status != 200) throw std::runtime_error("onboarding failed: " + r.raw);
  return api;
}

namespace {
std::pair<int, std::string> splitUrl(const std::string& url) {
  // http://host:port/path?query
  auto hostStart = url.find("://") + 3;
  auto pathStart = url.find('/', hostStart);
  auto hostPort = url.substr(hostStart, pathStart - hostStart);
  return {std::stoi(hostPort.substr(hostPort.rfind(':') + 1)), url.substr(pathStart)};
}
}  // namespace

// Sent without Authorization, so the presigned address alone must allow the upload.
Reply putTo(const std::string& url, const std::string& bytes) {
  auto [port, path] = splitUrl(url);
  auto cli = makeClient(port);
  return toReply(cli.Put(path, bytes, "application/octet-stream"));
}

Reply fetch(const std::string& url, httplib::Headers headers) {
  auto [port, path] = splitUrl(url);
  auto cli = makeClient(port);
  return toReply(cli.Get(path, headers));
}

nlohmann::json uploadTrack(const Api& api, const std::string& filename, double seconds) {
  auto ext = filename.substr(filename.rfind('.') + 1);
  // Two random_device draws keep keys unique across uploads, e.g. "Song.wav" gives
  // "audio/123-456.wav"; the extension comes from the last dot of filename.
  std::string key = "audio/" + std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}()) + "." + ext;
  auto presign = api.post("/api/tracks/r2-presign", {{"key", key}});
  if (presign.status != 200) throw std::runtime_error("presign failed: " + presign.raw);
  auto wav = makeWav(seconds);
  auto put = putTo(presign.body["url"], wav);
  if (put.status != 200) throw std::runtime_error("PUT failed: " + put.raw);
  // fileSizeBytes is the exact byte count of the generated WAV.
  auto done = api.post("/api/tracks/finalize", {{"blobUrl", key}, {"filename", filename}, {"fileSizeBytes", wav.size()}});
  if (done.status != 200) throw std::runtime_error("finalize failed: " + done.raw);
  return done.body["track"];
}

// Writes a 44-byte RIFF/WAVE header (PCM, mono, 16-bit little-endian) followed by the samples. For
// 0.5 s at 8000 Hz that is 4000 frames, 8000 data bytes and 8044 bytes in all.
std::string makeWav(double seconds, int rate) {
  auto frames = static_cast<uint32_t>(seconds * rate);
  uint32_t dataBytes = frames * 2;
  std::string out;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  out += "RIFF";
  // The RIFF size counts everything after this field: the 4 bytes of "WAVE", the 24-byte fmt chunk
  // and the 8-byte data header, which is 36, plus the samples.
  u32(36 + dataBytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out += "data";
  u32(dataBytes);
  // Each sample is a sine with amplitude 8000, well inside int16 range, so the audio is not
  // silent.
  for (uint32_t i = 0; i < frames; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
  return out;
}

std::string tinyPng() {
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
      0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // Taking the string length from sizeof keeps the embedded zero bytes that a C-string constructor
  // would stop at.
  return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

}  // namespace vaelo::test
