/*
 * Exposes the updater as two built-in router commands. A check runs on a detached thread, and a
 * found release is stored in a shared table under a fresh id that goes back to the page in a
 * handle. download_and_install looks that id up on the calling thread, then installs on its own
 * detached thread. Both workers answer through the reply, turning a thrown std::exception into a
 * CommandError. The package-managed variant registers the same two names with handlers that always
 * refuse.
 */
#include "commands/updater_service.h"

#include <map>
#include <mutex>
#include <thread>

#include "update/update_error.h"

namespace vaelo::host {
namespace {

// Releases the page has been handed, by id. A handle stays valid for the life of the program;
// a check that finds the same release again hands out a new id.
class ReleaseTable {
 public:
  // Ids start at 1 and only grow, so 0 never names an entry; entries are never removed, so each
  // found release adds one.
  std::uint32_t add(update::UpdateRelease release) {
    std::lock_guard lock(mutex_);
    releases_.emplace(++lastId_, std::move(release));
    return lastId_;
  }
  std::optional<update::UpdateRelease> find(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = releases_.find(id);
    if (it == releases_.end()) return std::nullopt;
    // Returns a copy, so the caller keeps the release after the lock is let go.
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::uint32_t lastId_ = 0;
  std::map<std::uint32_t, update::UpdateRelease> releases_;
};

template <typename Work>
void inBackground(Reply reply, Work work) {
  // The thread is detached, so the router handler returns at once and reply runs later on this
  // thread.
  std::thread([reply = std::move(reply), work = std::move(work)]() mutable {
    try {
      reply(work());
    } catch (const std::exception& e) {
      reply(CommandError{e.what()});
    }
  }).detach();
}

}  // namespace

nlohmann::json updateHandleJson(std::uint32_t id, const update::UpdateRelease& release) {
  // An absent date or notes becomes a JSON null, not a missing key.
  auto optional = [](const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(); };
  return {{"id", id},
          {"currentVersion", release.currentVersion},
          {"version", release.version},
          {"date", optional(release.date)},
          {"body", optional(release.notes)},
          {"rawJson", release.rawJson}};
}

void registerUpdaterServices(CommandRouter& router, std::shared_ptr<const update::Updater> updater) {
  auto table = std::make_shared<ReleaseTable>();
  router.add("updater.check", CommandKind::BuiltIn, [updater, table](const CommandCall&, Reply reply) {
    inBackground(std::move(reply), [updater, table]() -> CommandResult {
      auto release = updater->check();
      if (!release) return nlohmann::json(nullptr);
      // add takes its argument by value, so a copy goes into the table while the original fills
      // the handle.
      auto copy = *release;
      return updateHandleJson(table->add(std::move(copy)), *release);
    });
  });
  router.add("updater.download_and_install", CommandKind::BuiltIn, [updater, table](const CommandCall& call, Reply reply) {
    std::int32_t id = requireInt(call, "id");
    // Ids of 0 or below are refused without a lookup; this also keeps a negative int from being
    // cast to a large unsigned id. For example -1 gives "no update with id -1".
    auto release = id > 0 ? table->find(static_cast<std::uint32_t>(id)) : std::nullopt;
    if (!release) {
      reply(CommandError{"no update with id " + std::to_string(id)});
      return;
    }
    // The worker carries its own copy of the release, taken before the thread starts.
    inBackground(std::move(reply), [updater, release = std::move(*release)]() -> CommandResult {
      updater->downloadAndInstall(release);
      return nlohmann::json(nullptr);
    });
  });
}

void registerPackageManagedUpdates(CommandRouter& router) {
  for (const char* name : {"updater.check", "updater.download_and_install"})
    router.add(name, CommandKind::BuiltIn,
               [](const CommandCall&, Reply reply) { reply(CommandError{std::string(kPackageManagedUpdates)}); });
}

}  // namespace vaelo::host
