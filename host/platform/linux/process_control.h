#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/host_services.h"
#include "update/relaunch.h"

namespace vaelo::host::linux_platform {

// Ends the program by ending the main loop (so the window state is saved and the document
// server closes its port), then exits with the requested code or starts the program
// again, detached, with the arguments and environment it was started with.
class LinuxProcessControl final : public ProcessControl {
 public:
  // `quit` ends the main loop; it is called on the UI thread after the reply is sent.
  LinuxProcessControl(update::RelaunchPlan plan, std::uint16_t port, std::function<void()> quit);

  void exit(std::int32_t code) override;
  std::optional<std::string> restart() override;

  int exitCode() const { return exitCode_; }

  // Called after the main loop has ended and the document server has stopped: starts the
  // new process when a restart was asked for. False when that failed.
  bool finish() const;

 private:
  update::RelaunchPlan plan_;
  std::uint16_t port_;
  std::function<void()> quit_;
  int exitCode_ = 0;
  bool restart_ = false;
};

}  // namespace vaelo::host::linux_platform
