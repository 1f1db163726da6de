/*
 * Routes named page calls to registered commands after checking who called, and supplies the
 * argument readers and error texts commands use. dispatch refuses, in order, a call from the wrong
 * window or origin, an unknown name, and a built-in service the permission set does not grant. It
 * then runs the command behind a wrapper that passes on only its first reply. The readers look an
 * argument up once, treat null as absent, and throw ArgumentError with the channel's exact text,
 * which dispatch turns into the rejection.
 */
#include "commands/command_router.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

namespace vaelo::host {

std::string missingArgumentText(std::string_view command, std::string_view arg) {
  return "missing argument `" + std::string(arg) + "` for command `" + std::string(command) + "`";
}

std::string invalidArgumentText(std::string_view command, std::string_view arg, std::string_view expected) {
  return "invalid argument `" + std::string(arg) + "` for command `" + std::string(command) +
         "`: expected " + std::string(expected);
}

std::string notFoundText(std::string_view command) { return "command `" + std::string(command) + "` not found"; }

std::string notAllowedText(std::string_view command) {
  return "command `" + std::string(command) + "` not allowed";
}

CommandRouter::CommandRouter(PermissionSet permissions, std::string allowedOrigin)
    : permissions_(std::move(permissions)), allowedOrigin_(std::move(allowedOrigin)) {}

void CommandRouter::add(std::string name, CommandKind kind, CommandFn fn) {
  // A second add under the same name replaces the earlier entry and its kind.
  commands_.insert_or_assign(std::move(name), Entry{kind, std::move(fn)});
}

void CommandRouter::dispatch(const CommandCall& call, Reply reply) const {
  // Every command, the program's own included, answers only the program's pages in its
  // window: a script message handler is reachable by whatever page the view shows.
  if (call.window != permissions_.window() || call.origin != allowedOrigin_) {
    // An empty origin, as from a page message without a matching token, is shown as "this page".
    reply(CommandError{"command `" + call.name + "` not allowed from " +
                       (call.origin.empty() ? std::string("this page") : call.origin)});
    return;
  }
  auto it = commands_.find(call.name);
  if (it == commands_.end()) {
    reply(CommandError{notFoundText(call.name)});
    return;
  }
  // Program commands skip the permission set; they are bound only by the window and origin check
  // above.
  if (it->second.kind == CommandKind::BuiltIn && !permissions_.allows(call.window, call.origin, call.name)) {
    reply(CommandError{notAllowedText(call.name)});
    return;
  }
  // The command may reply before throwing (it should not, but one answer must still be
  // the only answer), so the wrapper lets only the first reply through.
  auto replied = std::make_shared<bool>(false);
  // The flag is shared, so every copy of once, including one a command keeps for a later reply,
  // sees the same first-reply state.
  Reply once = [replied, reply](CommandResult r) {
    if (*replied) return;
    *replied = true;
    reply(std::move(r));
  };
  try {
    it->second.fn(call, once);
  } catch (const std::exception& e) {
    // If the command already replied, this rejection is dropped by once.
    once(CommandError{e.what()});
  } catch (...) {
    once(CommandError{"command `" + call.name + "` failed"});
  }
}

namespace {

const nlohmann::json* find(const CommandCall& call, std::string_view arg) {
  // Args that are not an object, such as an array, yield no arguments, so required readers report
  // them as missing.
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(arg);
  // A null value counts as absent: required readers report it missing and optional readers return
  // nullopt.
  if (it == call.args.end() || it->is_null()) return nullptr;
  return &*it;
}

const nlohmann::json& need(const CommandCall& call, std::string_view arg) {
  const auto* v = find(call, arg);
  if (!v) throw ArgumentError(missingArgumentText(call.name, arg));
  return *v;
}

std::string readString(const CommandCall& call, std::string_view arg, const nlohmann::json& v) {
  if (!v.is_string()) throw ArgumentError(invalidArgumentText(call.name, arg, "string"));
  return v.get<std::string>();
}

double readNumber(const CommandCall& call, std::string_view arg, const nlohmann::json& v) {
  if (!v.is_number()) throw ArgumentError(invalidArgumentText(call.name, arg, "f64"));
  return v.get<double>();
}

std::int32_t readInt(const CommandCall& call, std::string_view arg, const nlohmann::json& v) {
  // Both integer branches range-check before narrowing; for example 2147483648 is refused rather
  // than wrapped, and -5 passes through the signed branch.
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(u);
    } else {
      auto i = v.get<std::int64_t>();
      if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(i);
    }
  } else if (v.is_number_float()) {
    // JSON from a page carries 3.0 for 3 at times; accept whole values in range.
    double d = v.get<double>();
    // isfinite excludes NaN and infinities and trunc(d) == d refuses fractions, so 3.0 becomes 3
    // and 3.5 is refused.
    if (std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(d);
  }
  throw ArgumentError(invalidArgumentText(call.name, arg, "i32"));
}

bool readBool(const CommandCall& call, std::string_view arg, const nlohmann::json& v) {
  if (!v.is_boolean()) throw ArgumentError(invalidArgumentText(call.name, arg, "bool"));
  return v.get<bool>();
}

}  // namespace

std::string requireString(const CommandCall& call, std::string_view arg) {
  return readString(call, arg, need(call, arg));
}
double requireNumber(const CommandCall& call, std::string_view arg) { return readNumber(call, arg, need(call, arg)); }
std::int32_t requireInt(const CommandCall& call, std::string_view arg) { return readInt(call, arg, need(call, arg)); }
bool requireBool(const CommandCall& call, std::string_view arg) { return readBool(call, arg, need(call, arg)); }

// Optional readers differ from required ones only when the argument is absent or null; a present
// value of the wrong type still throws.
std::optional<std::string> optionalString(const CommandCall& call, std::string_view arg) {
  const auto* v = find(call, arg);
  if (!v) return std::nullopt;
  return readString(call, arg, *v);
}
std::optional<double> optionalNumber(const CommandCall& call, std::string_view arg) {
  const auto* v = find(call, arg);
  if (!v) return std::nullopt;
  return readNumber(call, arg, *v);
}
std::optional<std::int32_t> optionalInt(const CommandCall& call, std::string_view arg) {
  const auto* v = find(call, arg);
  if (!v) return std::nullopt;
  return readInt(call, arg, *v);
}
std::optional<bool> optionalBool(const CommandCall& call, std::string_view arg) {
  const auto* v = find(call, arg);
  if (!v) return std::nullopt;
  return readBool(call, arg, *v);
}

}  // namespace vaelo::host
