// Starting the program again: a stand-in shell program plays the installed one, since the
// relaunch does not care what it starts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "update/installer.h"
#include "update/relaunch.h"
#include "update/update_error.h"
#include "update_test_support.h"

using namespace vaelo::update;
using namespace vaelo::testing;
using namespace std::chrono_literals;

namespace {

// Writes its version, arguments, one variable and its open descriptors to $OUT.
std::string standIn(const std::string& version) {
  // The script writes to "$OUT.tmp" and then renames that file to "$OUT", so the test never reads
  // a half-written line; $* holds the arguments without the program path, and $$ is the shell's
  // own pid.
  return "#!/bin/sh\nfds=$(ls /proc/$$/fd | tr '\\n' ' ')\n"
         "echo \"" + version + " args=$* mark=$VAELO_MARK fds=$fds\" > \"$OUT.tmp\" && mv \"$OUT.tmp\" \"$OUT\"\n";
}

// Polls every 20 ms until the limit, then checks one last time.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

// A listening socket on a free loopback port, as the old document server would hold it.
class HeldPort {
 public:
  // The address is value-initialised, so the port is 0 and the system picks a free loopback port;
  // getsockname then reads back which port it chose.
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() { release(); }
  // Can be called more than once: after the first call fd_ is -1 and nothing more is closed.
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

class RelaunchTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path app = dir / "app";
  fs::path out = dir / "started.txt";

  void SetUp() override {
    writeText(app / "vaelo", standIn("v1"));
    fs::permissions(app / "vaelo", fs::perms::owner_all);
  }
  // The recorded command line begins with the program path, followed by the arguments the script
  // should report; the environment holds only these three variables, and PATH lets the script find
  // ls, tr and mv.
  RelaunchPlan plan() const {
    return RelaunchPlan(app / "vaelo", {(app / "vaelo").string(), "--port", "4321"},
                        {"OUT=" + out.string(), "VAELO_MARK=kept", "PATH=/usr/bin:/bin"});
  }
  // Empty until the started program has renamed its output into place.
  std::string started() { return fs::exists(out) ? readText(out) : ""; }
};

}  // namespace

TEST_F(RelaunchTest, StartsTheRecordedProgramDetachedWithItsArgumentsAndEnvironment) {
  HeldPort unrelated;
  // The descriptor is duplicated to 57 or higher, so its number can be looked for in the started
  // program's list.
  int distinctive = fcntl(unrelated.fd(), F_DUPFD, 57);  // a number the shell itself never uses
  plan().spawnDetached();
  ASSERT_TRUE(eventually([&] { return !started().empty(); }));
  std::string line = started();
  EXPECT_EQ(line.rfind("v1 args=--port 4321 mark=kept fds=", 0), 0u) << line;
  // The search for " N " depends on tr leaving a space after each descriptor number.
  EXPECT_EQ(line.find(" " + std::to_string(distinctive) + " "), std::string::npos) << "descriptor inherited: " << line;
  close(distinctive);
}

TEST_F(RelaunchTest, AfterAnInstallTheNewProgramStarts) {
  // The plan is taken before the install, yet v2 starts, so the recorded path is opened only when
  // the plan is spawned.
  RelaunchPlan recorded = plan();  // recorded at start, before the folder is replaced
  auto archive = makeTarGz({{TarEntry::Folder, "app", "", 0755}, {TarEntry::File, "app/vaelo", standIn("v2"), 0755}});
  installArchive(archive, app, "vaelo");
  recorded.spawnDetached();
  ASSERT_TRUE(eventually([&] { return !started().empty(); }));
  EXPECT_EQ(started().rfind("v2 ", 0), 0u) << started();
}

TEST_F(RelaunchTest, WaitsForTheDocumentPortToBeLetGo) {
  HeldPort port;
  // Releases the port after 700 ms, first checking that the program has not started while the port
  // was still held.
  auto release = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(started(), "") << "started while the port was held";
    port.release();
  });
  // Waits up to 5 s for the port to come free before starting.
  plan().spawnDetached(port.port(), 5s);
  release.get();
  EXPECT_TRUE(eventually([&] { return !started().empty(); }, 3s));
}

TEST_F(RelaunchTest, StartsAnywayOnceTheWaitIsOver) {
  HeldPort port;
  auto before = std::chrono::steady_clock::now();
  // The port stays held; the program still starts, and only after the 400 ms wait has passed.
  plan().spawnDetached(port.port(), 400ms);
  ASSERT_TRUE(eventually([&] { return !started().empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 400ms);
}

TEST_F(RelaunchTest, MissingProgramIsAnErrorAndCaptureDropsLaunchTokens) {
  RelaunchPlan missing(dir / "gone" / "vaelo", {}, {});
  EXPECT_THROW(missing.spawnDetached(), UpdateError);

  setenv("DESKTOP_STARTUP_ID", "token", 1);
  setenv("VAELO_RELAUNCH_TEST", "yes", 1);
  char arg0[] = "vaelo";
  char* argv[] = {arg0, nullptr};
  // capture records this process's environment without DESKTOP_STARTUP_ID, takes the executable
  // from /proc/self/exe, and keeps argv as given.
  RelaunchPlan captured = RelaunchPlan::capture(1, argv);
  // Removed straight after capture so that it does not reach later tests; the captured copy
  // already shows what was dropped.
  unsetenv("DESKTOP_STARTUP_ID");
  const auto& env = captured.environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "VAELO_RELAUNCH_TEST=yes"), env.end());
  for (const auto& e : env) EXPECT_NE(e.rfind("DESKTOP_STARTUP_ID=", 0), 0u);
  EXPECT_EQ(captured.executable(), fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(captured.arguments(), std::vector<std::string>{"vaelo"});
}
