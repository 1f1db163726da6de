#include "platform/linux/process_control.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

namespace vaelo::host::linux_platform {

LinuxProcessControl::LinuxProcessControl(std::vector<std::string> arguments, std::function<void()> quit)
    : arguments_(std::move(arguments)), quit_(std::move(quit)) {
  std::error_code ec;
  executable_ = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec && !arguments_.empty()) executable_ = std::filesystem::absolute(arguments_.front(), ec);
}

void LinuxProcessControl::exit(std::int32_t code) {
  exitCode_ = code;
  quit_();
}

std::optional<std::string> LinuxProcessControl::restart() {
  if (executable_.empty() || ::access(executable_.c_str(), X_OK) != 0)
    return "cannot restart: the program file " + executable_.string() + " cannot be run";
  restart_ = true;
  quit_();
  return std::nullopt;
}

void LinuxProcessControl::finish() const {
  if (!restart_) return;
  std::vector<char*> argv;
  std::string program = executable_.string();
  argv.push_back(program.data());
  std::vector<std::string> rest(arguments_.begin() + (arguments_.empty() ? 0 : 1), arguments_.end());
  for (auto& a : rest) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  std::cerr << "vaelo: cannot restart " << program << ": " << std::strerror(errno) << "\n";
}

}  // namespace vaelo::host::linux_platform
