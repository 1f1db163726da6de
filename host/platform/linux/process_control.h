#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/host_services.h"

namespace vaelo::host::linux_platform {

// Ends the program by ending the main loop (so the window state is saved and the document
// server closes its port), then exits with the requested code or starts the program
// again with the same arguments.
class LinuxProcessControl final : public ProcessControl {
 public:
  // `quit` ends the main loop; it is called on the UI thread after the reply is sent.
  LinuxProcessControl(std::vector<std::string> arguments, std::function<void()> quit);

  void exit(std::int32_t code) override;
  std::optional<std::string> restart() override;

  // The executable as it was when the program started: an update may replace the file
  // under the same name, and that new file is what a restart must run.
  const std::filesystem::path& executable() const { return executable_; }
  int exitCode() const { return exitCode_; }
  bool restartRequested() const { return restart_; }

  // Called after the main loop has ended and everything is torn down: replaces this
  // process with a new one when a restart was asked for. Returns only on failure.
  void finish() const;

 private:
  std::vector<std::string> arguments_;
  std::function<void()> quit_;
  std::filesystem::path executable_;
  int exitCode_ = 0;
  bool restart_ = false;
};

}  // namespace vaelo::host::linux_platform
