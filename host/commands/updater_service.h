#pragma once
// The updater on the host command channel: "updater.check" {} answers null or a handle
// {id, currentVersion, version, date, body, rawJson}; "updater.download_and_install" {id}
// downloads, verifies and installs the release that handle names. Both are built-in services
// (the permission set decides) and do their network work on a thread of their own, so the UI
// thread never waits for them.

#include <memory>
#include <string_view>

#include "commands/command_router.h"
#include "update/updater.h"

namespace vaelo::host {

void registerUpdaterServices(CommandRouter& router, std::shared_ptr<const update::Updater> updater);

// The same two services in a program the package manager owns: both refuse with
// kPackageManagedUpdates, so nothing the page asks can replace files the package installed.
void registerPackageManagedUpdates(CommandRouter& router);
inline constexpr std::string_view kPackageManagedUpdates =
    "this vaelo was installed by a package manager, which brings its updates";

// The handle as the page receives it.
nlohmann::json updateHandleJson(std::uint32_t id, const update::UpdateRelease& release);

}  // namespace vaelo::host
