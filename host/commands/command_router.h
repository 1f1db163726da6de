#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/permission_set.h"

namespace vaelo::host {

// A failure that rejects the page's promise with `message`.
struct CommandError {
  std::string message;
};
using CommandResult = std::variant<nlohmann::json, CommandError>;
// Call exactly once, from any thread.
using Reply = std::function<void(CommandResult)>;

struct CommandCall {
  std::string name;
  nlohmann::json args;  // an object of named arguments
  std::string window;   // label of the calling window
  std::string origin;   // origin of the calling page, e.g. "http://localhost:1430"
};
using CommandFn = std::function<void(const CommandCall&, Reply)>;

// Program commands (the "atmos_" family) are the program's own; built-in services are
// subject to the permission set.
enum class CommandKind { Program, BuiltIn };

// Thrown by the argument readers; what() is the exact text the page receives.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host command channel: one table of named commands, checked and dispatched.
class CommandRouter {
 public:
  CommandRouter(PermissionSet permissions, std::string allowedOrigin);

  void add(std::string name, CommandKind kind, CommandFn fn);

  // Order of checks: caller's window and origin, unknown name, permission (built-in only),
  // then the command. An ArgumentError or other exception thrown by the command before it
  // replies rejects the call with its text.
  void dispatch(const CommandCall& call, Reply reply) const;

 private:
  struct Entry {
    CommandKind kind;
    CommandFn fn;
  };
  PermissionSet permissions_;
  std::string allowedOrigin_;
  std::map<std::string, Entry, std::less<>> commands_;
};

// Argument readers. Numbers are doubles; integers must be whole and fit 32 bits.
std::string requireString(const CommandCall& call, std::string_view arg);
double requireNumber(const CommandCall& call, std::string_view arg);
std::int32_t requireInt(const CommandCall& call, std::string_view arg);
bool requireBool(const CommandCall& call, std::string_view arg);
std::optional<std::string> optionalString(const CommandCall& call, std::string_view arg);
std::optional<double> optionalNumber(const CommandCall& call, std::string_view arg);
std::optional<std::int32_t> optionalInt(const CommandCall& call, std::string_view arg);
std::optional<bool> optionalBool(const CommandCall& call, std::string_view arg);

// The channel's error texts, for commands that must produce them themselves.
std::string missingArgumentText(std::string_view command, std::string_view arg);
std::string invalidArgumentText(std::string_view command, std::string_view arg, std::string_view expected);
std::string notFoundText(std::string_view command);
std::string notAllowedText(std::string_view command);

}  // namespace vaelo::host
