// The real program, once: while it runs, an update replaces the folder it was started from;
// the page then asks for a restart, and the program that comes back is the new one, serving
// the interface on the same port. The window runs under a private Xvfb, driven over WebDriver.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include "update/installer.h"
#include "update_test_support.h"

extern char** environ;

using namespace vaelo::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return pred();
}

// A child process started by the test and ended by its id when the test is done.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int stdoutFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

bool onPath(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Processes whose executable is `path` (a process keeps its pid across an in-place exec).
std::vector<pid_t> runningFrom(const fs::path& path) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    auto exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == path) found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  }
  return found;
}

}  // namespace

TEST(HostRelaunch, RestartAfterAnInstallRunsTheNewProgram) {
  // The build folder is where this test program lives: <build>/tests/host/.
  const char* build = std::getenv("VAELO_BUILD_DIR");
  fs::path buildDir = build ? fs::path(build) : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
  fs::path binary = buildDir / "host" / "vaelo";
  ASSERT_TRUE(fs::exists(binary)) << binary;
  ASSERT_TRUE(onPath("Xvfb") && onPath("WebKitWebDriver")) << "scripts/install-deps installs Xvfb and webkit2gtk-driver";

  TempDir dir;
  fs::path app = dir / "app";
  fs::create_directories(app);
  fs::copy_file(binary, app / "vaelo");

  // A display of our own: Xvfb writes its number to the pipe.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  Child xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {}, pipeFds[1]);
  close(pipeFds[1]);
  char number[16] = {};
  ASSERT_GT(read(pipeFds[0], number, sizeof number - 1), 0);
  close(pipeFds[0]);
  std::string display = ":" + std::string(number, strcspn(number, "\n"));

  int driverPort = freePort(), documentPort = freePort();
  Child driver({"WebKitWebDriver", "--port=" + std::to_string(driverPort)},
               {"DISPLAY=" + display, "WEBKIT_DISABLE_COMPOSITING_MODE=1", "NO_AT_BRIDGE=1", "VAELO_AUDIO_SINK=fakesink",
                "XDG_CONFIG_HOME=" + (dir / "config").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                "XDG_CACHE_HOME=" + (dir / "cache").string()});
  httplib::Client webdriver("127.0.0.1", driverPort);
  webdriver.set_read_timeout(60, 0);
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(webdriver.Get("/status")); }, 10s));

  json capabilities = {{"capabilities",
                        {{"alwaysMatch",
                          {{"webkitgtk:browserOptions",
                            {{"binary", (app / "vaelo").string()},
                             {"args", {"--automation", "--port", std::to_string(documentPort)}}}}}}}}};
  auto created = webdriver.Post("/session", capabilities.dump(), "application/json");
  ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  std::string session = json::parse(created->body)["value"]["sessionId"];
  auto script = [&](const std::string& body) {
    auto res = webdriver.Post("/session/" + session + "/execute/async", json{{"script", body}, {"args", json::array()}}.dump(),
                              "application/json");
    return res ? json::parse(res->body)["value"] : json("no answer");
  };
  ASSERT_TRUE(eventually([&] { return script("arguments[0](!!window.vaeloHost)") == true; }, 20s));

  httplib::Client documents("127.0.0.1", documentPort);
  auto serving = [&] {
    auto res = documents.Get("/");
    return res && res->status == 200 && res->body.find("<div id=\"root\">") != std::string::npos;
  };
  ASSERT_TRUE(serving());
  auto pids = runningFrom(app / "vaelo");
  ASSERT_EQ(pids.size(), 1u);
  pid_t host = pids.front();

  // The update lands while the program runs: its own file is moved away and deleted.
  std::string newProgram = readText(binary);
  vaelo::update::installArchive(makeTarGz({{TarEntry::Folder, "app", "", 0755},
                                           {TarEntry::File, "app/vaelo", newProgram, 0755},
                                           {TarEntry::File, "app/release.txt", "0.9.0"}}),
                                app, "vaelo");
  ASSERT_TRUE(runningFrom(app / "vaelo").empty()) << "the running program still points at the installed folder";

  // The reply may or may not arrive before the program ends; either is fine.
  script("window.vaeloHost.invoke('host.restart').then(() => arguments[0]('asked'), (e) => arguments[0]('refused: ' + e))");
  std::vector<pid_t> after;
  EXPECT_TRUE(eventually([&] { return !(after = runningFrom(app / "vaelo")).empty() && serving(); }, 30s))
      << "the new program never came up on port " << documentPort;
  EXPECT_EQ(readText(app / "release.txt"), "0.9.0");

  webdriver.Delete("/session/" + session);
  for (pid_t p : runningFrom(app / "vaelo")) kill(p, SIGTERM);
  if (kill(host, 0) == 0) kill(host, SIGTERM);
}
