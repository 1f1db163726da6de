#pragma once
// Starting the program again after an update. What a restart needs is recorded at start-up,
// before an install can move the folder the executable was loaded from.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::update {

class RelaunchPlan {
 public:
  RelaunchPlan(std::filesystem::path executable, std::vector<std::string> arguments, std::vector<std::string> environment);

  // The running executable (/proc/self/exe), the process's arguments (argv[0] included) and its
  // environment as it was at start, without single-use launch tokens. Call first thing in main.
  static RelaunchPlan capture(int argc, char** argv);

  const std::filesystem::path& executable() const { return executable_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::vector<std::string>& environment() const { return environment_; }

  // Starts the recorded executable in a session of its own, with no descriptors but the standard
  // three. With `port`, the new program is only started once that loopback port can be bound (the
  // old document server may still be letting go of it), or once `portWait` has passed, after which
  // it starts anyway and its own document server reports the port as taken. Throws UpdateError
  // when the program cannot be started; returns once it runs.
  void spawnDetached(std::optional<std::uint16_t> port = std::nullopt,
                     std::chrono::milliseconds portWait = std::chrono::seconds(5)) const;

 private:
  std::filesystem::path executable_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
};

}  // namespace vaelo::update
