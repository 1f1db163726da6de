#include "update/relaunch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "update/update_error.h"

extern char** environ;

namespace vaelo::update {
namespace {

// Startup-notification tokens are good for one launch only; handing them on would confuse the
// desktop about which launch the new window belongs to.
bool singleUse(const std::string& entry) {
  return entry.rfind("DESKTOP_STARTUP_ID=", 0) == 0 || entry.rfind("XDG_ACTIVATION_TOKEN=", 0) == 0;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Between fork and exec only async-signal-safe calls are allowed: plain system calls here.
bool portFree(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

void sleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void writeAll(int fd, const void* data, std::size_t size) {
  while (write(fd, data, size) < 0 && errno == EINTR) {
  }
}

}  // namespace

RelaunchPlan::RelaunchPlan(std::filesystem::path executable, std::vector<std::string> arguments,
                           std::vector<std::string> environment)
    : executable_(std::move(executable)), arguments_(std::move(arguments)), environment_(std::move(environment)) {
  if (arguments_.empty()) arguments_.push_back(executable_.string());
}

RelaunchPlan RelaunchPlan::capture(int argc, char** argv) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && argc > 0) exe = std::filesystem::absolute(argv[0], ec);
  std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!singleUse(*e)) env.emplace_back(*e);
  return RelaunchPlan(std::move(exe), std::move(args), std::move(env));
}

void RelaunchPlan::spawnDetached(std::optional<std::uint16_t> port, std::chrono::milliseconds portWait) const {
  if (access(executable_.c_str(), X_OK) != 0)
    throw UpdateError("the program cannot be started again: " + executable_.string() + ": " + std::strerror(errno));
  std::string path = executable_.string();
  std::vector<std::string> args = arguments_, env = environment_;
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  long waitMs = static_cast<long>(portWait.count());

  // The grandchild reports a failed exec through this pipe; a successful exec closes it unseen.
  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0)
    throw UpdateError(std::string("the program cannot be started again: ") + std::strerror(errno));

  pid_t child = fork();
  if (child < 0) {
    int saved = errno;
    close(report[0]);
    close(report[1]);
    throw UpdateError(std::string("the program cannot be started again: ") + std::strerror(saved));
  }
  if (child == 0) {
    // Middle process: leaves at once so the new program is adopted by init and never waits on us.
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    // Nothing but stdin/stdout/stderr (and the report pipe, closed by exec) crosses into the new
    // program, and descriptors are closed now rather than at exec: an inherited listening socket
    // would hold the very port this process is about to wait for.
    int reportFd = report[1];
    if (reportFd != 3) {
      if (dup3(reportFd, 3, O_CLOEXEC) < 0) _exit(1);
      reportFd = 3;
    }
    if (close_range(4, ~0U, 0) != 0) {
      for (int fd = 4; fd < 65536; ++fd) close(fd);
    }
    if (port) {
      for (long waited = 0; waited < waitMs && !portFree(*port); waited += 50) sleepMs(50);
    }
    execve(path.c_str(), argv.data(), envp.data());
    int error = errno;
    writeAll(reportFd, &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error))
    throw UpdateError("the program cannot be started again: " + path + ": " + std::strerror(error));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw UpdateError("the program cannot be started again: the launch process failed");
}

}  // namespace vaelo::update
