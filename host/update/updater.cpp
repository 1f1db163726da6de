/*
 * Runs the update steps. check fetches and parses the manifest and returns a release only when it
 * is newer than the running version. download fetches that platform's archive. install verifies
 * the archive's signature before replacing the executable's folder under the install lock that
 * copies share. downloadAndInstall chains the last two.
 */
#include "update/updater.h"

#include "update/http_get.h"
#include "update/installer.h"
#include "update/minisign.h"
#include "update/update_error.h"

namespace vaelo::update {

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {}

std::optional<UpdateRelease> Updater::check() const {
  // Plain http would let anyone on the path choose what the program is offered; loopback
  // stays allowed for the local edition of the service and for tests.
  if (!isSecureOrLoopback(options_.endpoint))
    throw UpdateError("the update endpoint must be an https address: " + options_.endpoint);
  auto running = SemanticVersion::parse(options_.currentVersion);
  if (!running) throw UpdateError("the running version is not a semantic version: " + options_.currentVersion);

  HttpGetOptions get;
  // The manifest is capped at 4 MiB (4 << 20 = 4,194,304 bytes) and may only be redirected to
  // https.
  get.maxBytes = std::size_t{4} << 20;
  get.redirectProtocols = "https";
  HttpAnswer answer = httpGet(options_.endpoint, get);
  if (answer.status == 204) return std::nullopt;  // the service has nothing to offer
  if (answer.status < 200 || answer.status > 299)
    throw UpdateError("Update check failed with status: " + std::to_string(answer.status));

  UpdateManifest manifest =
      parseManifest(std::string_view(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
  // An equal or older manifest version offers nothing. The platform entry is looked up only for a
  // newer release, so a missing platform cannot fail a check that has nothing to offer.
  if (compare(manifest.version, *running) <= 0) return std::nullopt;
  PlatformEntry entry = platformEntry(manifest, options_.target);
  return UpdateRelease{options_.currentVersion, manifest.versionText, manifest.pubDate, manifest.notes,
                       std::move(manifest.raw), std::move(entry)};
}

std::vector<unsigned char> Updater::download(const UpdateRelease& release) const {
  HttpGetOptions get;
  get.maxBytes = options_.maxArchiveBytes;
  HttpAnswer answer = httpGet(release.entry.url, get);
  if (answer.status < 200 || answer.status > 299)
    throw UpdateError("Download request failed with status: " + std::to_string(answer.status));
  return std::move(answer.body);
}

void Updater::install(const UpdateRelease& release, const std::vector<unsigned char>& archive) const {
  auto key = MinisignPublicKey::fromBase64File(options_.publicKey);
  auto signature = MinisignSignature::fromBase64File(release.entry.signature);
  verifyMinisign(key, signature, archive);
  // The lock is taken only after verification, so a bad signature fails at once instead of waiting
  // for another install to finish.
  std::lock_guard turn(*installing_);
  installArchive(archive, options_.executable.parent_path(), options_.executable.filename().string());
}

void Updater::downloadAndInstall(const UpdateRelease& release) const { install(release, download(release)); }

}  // namespace vaelo::update
