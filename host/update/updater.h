#pragma once
// The program's self-update: read the manifest, decide whether it offers a newer release for
// this platform, download its archive, verify the minisign signature and install it in place
// of the folder that holds the running executable. Calls block; run them off the UI thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "update/manifest.h"

namespace vaelo::update {

struct UpdateRelease {
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;   // pub_date as received
  std::optional<std::string> notes;  // release text
  nlohmann::json rawJson;            // the manifest as received
  PlatformEntry entry;
};

struct UpdaterOptions {
  std::string endpoint;          // https, or http on the loopback interface
  std::string publicKey;         // base64 of the minisign public-key file
  std::string currentVersion;    // the running version, e.g. "0.8.0"
  std::filesystem::path executable;  // recorded at start; its folder is what an install replaces
  PlatformTarget target = PlatformTarget::current();
  std::size_t maxArchiveBytes = std::size_t{1} << 30;
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  // Nothing when the manifest offers no newer version; throws UpdateError on any failure.
  std::optional<UpdateRelease> check() const;
  // The archive's bytes; a non-success status fails with "Download request failed with status: <n>".
  std::vector<unsigned char> download(const UpdateRelease& release) const;
  // Verifies `archive` against the release's signature, then installs it. Nothing is replaced
  // unless the signature holds. Installs run one at a time (copies of this updater share the
  // turn): two at once, say from the update banner and the settings card, would otherwise
  // meet on the one ".previous" name where the file system cannot exchange two folders.
  void install(const UpdateRelease& release, const std::vector<unsigned char>& archive) const;
  void downloadAndInstall(const UpdateRelease& release) const;

  const UpdaterOptions& options() const { return options_; }

 private:
  UpdaterOptions options_;
  std::shared_ptr<std::mutex> installing_ = std::make_shared<std::mutex>();
};

}  // namespace vaelo::update
