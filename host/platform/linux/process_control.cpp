/*
 * Turns the exit and restart requests into an end of the main loop through `quit`, and records
 * which of the two was asked for. `finish` must run after that loop has returned; it spawns the
 * new process only when a restart was recorded.
 */
#include "platform/linux/process_control.h"

#include <unistd.h>

#include <iostream>

namespace vaelo::host::linux_platform {

LinuxProcessControl::LinuxProcessControl(update::RelaunchPlan plan, std::uint16_t port, std::function<void()> quit)
    : plan_(std::move(plan)), port_(port), quit_(std::move(quit)) {}

void LinuxProcessControl::exit(std::int32_t code) {
  exitCode_ = code;
  quit_();
}

// The executable is checked for run permission before quitting, so a restart that cannot start
// reports an error and leaves the program running.
std::optional<std::string> LinuxProcessControl::restart() {
  const auto& program = plan_.executable();
  if (program.empty() || ::access(program.c_str(), X_OK) != 0)
    return "cannot restart: the program file " + program.string() + " cannot be run";
  restart_ = true;
  quit_();
  return std::nullopt;
}

// With no restart pending there is nothing to do, and the caller exits with `exitCode()`. A spawn
// that throws is reported on stderr and returns false.
bool LinuxProcessControl::finish() const {
  if (!restart_) return true;
  try {
    // The new program waits until this one's port is free, so it can serve the documents itself.
    plan_.spawnDetached(port_);
    return true;
  } catch (const std::exception& e) {
    std::cerr << "vaelo: cannot restart " << plan_.executable().string() << ": " << e.what() << "\n";
    return false;
  }
}

}  // namespace vaelo::host::linux_platform
