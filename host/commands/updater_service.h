#pragma once
// The updater on the host command channel: "updater.check" {} answers null or a handle
// {id, currentVersion, version, date, body, rawJson}; "updater.download_and_install" {id}
// downloads, verifies and installs the release that handle names. Both are built-in services
// (the permission set decides) and do their network work on a thread of their own, so the UI
// thread never waits for them.

#include <memory>

#include "commands/command_router.h"
#include "update/updater.h"

namespace vaelo::host {

void registerUpdaterServices(CommandRouter& router, std::shared_ptr<const update::Updater> updater);

// The handle as the page receives it.
nlohmann::json updateHandleJson(std::uint32_t id, const update::UpdateRelease& release);

}  // namespace vaelo::host
