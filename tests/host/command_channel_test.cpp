// The command channel's checks and error texts, and the built-in host services.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/command_router.h"
#include "commands/host_services.h"
#include "commands/updater_service.h"

using namespace vaelo::host;
using nlohmann::json;

namespace {

// The one origin the router accepts; other origins are passed in explicitly to test refusal.
constexpr char kOrigin[] = "http://localhost:1430";

// Records every address it is asked to open; with failure set it returns that text and records
// nothing, and the router must pass that text on as the command's error.
struct FakeOpener : UrlOpener {
  std::vector<std::string> opened;
  std::optional<std::string> failure;
  std::optional<std::string> open(const std::string& url) override {
    if (failure) return failure;
    opened.push_back(url);
    return std::nullopt;
  }
};

// Records the exit code and counts restarts instead of acting on the process; restartFailure makes
// restart return its text as an error.
struct FakeProcess : ProcessControl {
  std::optional<int> exitedWith;
  int restarts = 0;
  std::optional<std::string> restartFailure;
  void exit(std::int32_t code) override { exitedWith = code; }
  std::optional<std::string> restart() override {
    if (restartFailure) return restartFailure;
    ++restarts;
    return std::nullopt;
  }
};

class Channel : public ::testing::Test {
 protected:
  // The router gets the program's own permissions and origin, and the services are registered with
  // version "0.8.0" and the program as update owner, which BuiltInServicesAnswer expects back.
  Channel() : router(PermissionSet::forProgram(kOrigin), kOrigin) {
    addHostServices(router, opener, process, "0.8.0", vaelo::update::UpdateOwner::Program);
  }

  // Dispatches and returns the answer, or the error text prefixed with "error: ".
  std::string call(const std::string& name, json args = json::object(), std::string window = "main",
                   std::string origin = kOrigin) {
    std::optional<CommandResult> result;
    int replies = 0;
    // result is read straight after dispatch returns, so these commands must answer synchronously
    // or the call yields "no reply".
    router.dispatch({name, std::move(args), std::move(window), std::move(origin)}, [&](CommandResult r) {
      ++replies;
      result = std::move(r);
    });
    // Each dispatch must answer exactly once; a second answer would silently overwrite result, and
    // this count is what catches it.
    EXPECT_EQ(replies, 1) << name;
    if (!result) return "no reply";
    // Answers come back as compact JSON text, so a string answer keeps its quotation marks, as in
    // the version check.
    if (auto* e = std::get_if<CommandError>(&*result)) return "error: " + e->message;
    return std::get<json>(*result).dump();
  }

  // All three members exist before the constructor body runs, and opener and process live as long
  // as the router they are registered with.
  FakeOpener opener;
  FakeProcess process;
  CommandRouter router;
};

}  // namespace

TEST_F(Channel, BuiltInServicesAnswer) {
  EXPECT_EQ(call("host.version"), "\"0.8.0\"");
  EXPECT_EQ(call("host.update_owner"), "\"program\"");
  // null means success, and the opener received the address unchanged, as the later check of
  // opened shows.
  EXPECT_EQ(call("host.open_url", {{"url", "https://example.com/a?b=1"}}), "null");
  EXPECT_EQ(call("host.open_url", {{"url", "mailto:someone@example.com"}}), "null");
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/a?b=1", "mailto:someone@example.com"}));
  EXPECT_EQ(call("host.exit", {{"code", 3}}), "null");
  EXPECT_EQ(process.exitedWith, 3);
  EXPECT_EQ(call("host.exit"), "null");  // the code defaults to 0
  EXPECT_EQ(process.exitedWith, 0);
  EXPECT_EQ(call("host.restart"), "null");
  EXPECT_EQ(process.restarts, 1);
}

TEST_F(Channel, FailuresRejectWithTheirText) {
  // The opener's failure text reaches the caller unchanged as the error message.
  opener.failure = "cannot open https://x.test/: no handler";
  EXPECT_EQ(call("host.open_url", {{"url", "https://x.test/"}}), "error: cannot open https://x.test/: no handler");
  process.restartFailure = "cannot restart";
  EXPECT_EQ(call("host.restart"), "error: cannot restart");
}

TEST_F(Channel, OpensOnlyWebMailAndPhoneAddresses) {
  // Each address has a scheme other than http, https, mailto or tel, has no host, is empty, or
  // carries a line break, and each must be refused before the opener is reached.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "vaelo://x", "http://", "",
                          "https://a.test/\nfile:///x"}) {
    // rfind from position 0 tests only that the error starts with this prefix, leaving the rest of
    // the message free.
    EXPECT_EQ(call("host.open_url", {{"url", url}}).rfind("error: not allowed to open the address", 0), 0u) << url;
  }
  EXPECT_TRUE(opener.opened.empty());
  // The scheme check ignores case, so an uppercase HTTPS address is opened.
  EXPECT_EQ(call("host.open_url", {{"url", "HTTPS://Example.com"}}), "null");
  EXPECT_EQ(call("host.open_url", {{"url", "tel:+441234"}}), "null");
}

TEST_F(Channel, ArgumentErrorsNameTheArgumentAndDoNothing) {
  struct Case {
    const char* name;
    json args;
    const char* error;
  };
  // An explicit null and a non-object argument list count as missing, while a present value of the
  // wrong JSON type is invalid with its expected type; 3000000000 is above the 32-bit maximum
  // 2147483647, so it fails as i32.
  const std::vector<Case> cases = {
      {"host.open_url", json::object(), "missing argument `url` for command `host.open_url`"},
      {"host.open_url", {{"url", nullptr}}, "missing argument `url` for command `host.open_url`"},
      {"host.open_url", {{"url", 5}}, "invalid argument `url` for command `host.open_url`: expected string"},
      {"host.open_url", json::array(), "missing argument `url` for command `host.open_url`"},
      {"host.exit", {{"code", "1"}}, "invalid argument `code` for command `host.exit`: expected i32"},
      {"host.exit", {{"code", 1.5}}, "invalid argument `code` for command `host.exit`: expected i32"},
      {"host.exit", {{"code", 3000000000LL}}, "invalid argument `code` for command `host.exit`: expected i32"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), std::string("error: ") + c.error) << c.args.dump();
  EXPECT_TRUE(opener.opened.empty());
  // None of the rejected calls reached either fake.
  EXPECT_FALSE(process.exitedWith);
  EXPECT_EQ(call("host.exit", {{"code", 2.0}}), "null");  // a whole number written as a float
  EXPECT_EQ(process.exitedWith, 2);
}

TEST_F(Channel, UnknownAndRefusedCommands) {
  // An unknown name fails in the same way whether or not it carries the host. prefix.
  EXPECT_EQ(call("host.nothing"), "error: command `host.nothing` not found");
  EXPECT_EQ(call("atmos_fly"), "error: command `atmos_fly` not found");
  // A built-in service outside the permission set is refused even when registered.
  router.add("window.set_size", CommandKind::BuiltIn, [](const CommandCall&, Reply r) { r(json(nullptr)); });
  EXPECT_EQ(call("window.set_size"), "error: command `window.set_size` not allowed");
  // The program's own commands are not subject to the permission set.
  router.add("atmos_capability", CommandKind::Program, [](const CommandCall&, Reply r) { r(json{{"available", true}}); });
  EXPECT_EQ(call("atmos_capability"), R"({"available":true})");
}

TEST_F(Channel, AnswersOnlyTheProgramsPagesInItsWindow) {
  router.add("atmos_capability", CommandKind::Program, [](const CommandCall&, Reply r) { r(json(true)); });
  // Each origin differs from the allowed one in port, scheme or host, or is empty or the literal
  // text null, and each is refused for program commands and built-in services alike.
  for (const char* origin : {"http://localhost:1431", "https://localhost:1430", "http://127.0.0.1:1430",
                             "http://evil.test", "null", ""}) {
    EXPECT_EQ(call("atmos_capability", json::object(), "main", origin).rfind("error: command `atmos_capability` not allowed from", 0), 0u)
        << origin;
    EXPECT_EQ(call("host.version", json::object(), "main", origin).rfind("error: ", 0), 0u) << origin;
  }
  // The window must match too: the same command from window "other" is refused.
  EXPECT_EQ(call("host.version", json::object(), "other").rfind("error: ", 0), 0u);
  // A refused call must not reach the opener, which the next line checks.
  EXPECT_EQ(call("host.open_url", {{"url", "https://a.test"}}, "main", "http://evil.test").rfind("error: ", 0), 0u);
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(Channel, ACommandThatThrowsAfterReplyingAnswersOnce) {
  // The handler replies and then throws; the router must not send a second, error reply, which the
  // reply count in call would catch.
  router.add("atmos_twice", CommandKind::Program, [](const CommandCall&, Reply r) {
    r(json(1));
    throw std::runtime_error("late failure");
  });
  EXPECT_EQ(call("atmos_twice"), "1");
}

// A packaged program names the package manager as the owner of its updates, and its update
// services refuse before touching the network or the installed files.
TEST(PackagedProgram, LeavesUpdatesToThePackageManager) {
  // Built here because the fixture registers the program, not the package manager, as update
  // owner.
  CommandRouter router(PermissionSet::forProgram(kOrigin), kOrigin);
  FakeOpener opener;
  FakeProcess process;
  addHostServices(router, opener, process, "0.8.0", vaelo::update::UpdateOwner::PackageManager);
  registerPackageManagedUpdates(router);
  // Unlike the fixture's call, this keeps only the last reply and does not count replies.
  auto answer = [&](const std::string& name, json args) {
    std::string text = "no reply";
    router.dispatch({name, std::move(args), "main", kOrigin}, [&](CommandResult r) {
      auto* e = std::get_if<CommandError>(&r);
      text = e ? "error: " + e->message : std::get<json>(r).dump();
    });
    return text;
  };
  EXPECT_EQ(answer("host.update_owner", json::object()), "\"package-manager\"");
  EXPECT_EQ(answer("host.version", json::object()), "\"0.8.0\"");
  // Both update commands answer with the kPackageManagedUpdates text when given id 1.
  for (const char* name : {"updater.check", "updater.download_and_install"})
    EXPECT_EQ(answer(name, {{"id", 1}}), "error: " + std::string(kPackageManagedUpdates)) << name;
}

TEST(Permissions, GrantOnlyKnownServicesToMainOnTheProgramsOrigin) {
  auto p = PermissionSet::forProgram(kOrigin);
  for (const char* s :
       {"host.open_url", "host.version", "host.update_owner", "host.exit", "host.restart", "updater.check",
        "updater.download_and_install"})
    EXPECT_TRUE(p.allows("main", kOrigin, s)) << s;
  // A grant needs a listed service, window "main" and the exact origin; failing any one of the
  // three refuses it.
  EXPECT_FALSE(p.allows("main", kOrigin, "host.open_file"));
  EXPECT_FALSE(p.allows("calendar", kOrigin, "host.version"));
  EXPECT_FALSE(p.allows("main", "http://localhost:9999", "host.version"));
}
