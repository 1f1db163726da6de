#include "update/installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "update/update_error.h"

namespace fs = std::filesystem;

namespace vaelo::update {
namespace {

struct ArchiveReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Removes the staging folder on every way out, including after a successful swap, when it
// holds the previous program.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& installed) {
    std::string pattern = (installed.parent_path() / ("." + installed.filename().string() + ".update-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
      throw UpdateError(std::string("the update could not be staged: ") + std::strerror(errno));
    path_ = buffer.data();
  }
  ~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A relative path that stays inside its root when read lexically: no "/", no "..", not empty.
std::optional<fs::path> insidePath(const std::string& name) {
  fs::path p(name);
  if (name.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
  fs::path clean;
  for (const auto& part : p) {
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    clean /= part;
  }
  if (clean.empty()) return fs::path(".");
  return clean;
}

// A symbolic link's target read against the folder that holds the link.
bool linkStaysInside(const fs::path& entry, const std::string& target) {
  if (target.empty() || fs::path(target).is_absolute()) return false;
  int depth = 0;
  for (const auto& part : entry.parent_path()) {
    if (part != "." && !part.empty()) ++depth;
  }
  for (const auto& part : fs::path(target)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

bool isWithin(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

[[noreturn]] void leaves(const std::string& name) {
  throw UpdateError("the update archive holds an entry that leaves its folder: " + name);
}

void unpack(std::span<const unsigned char> bytes, const fs::path& stagingPath) {
  const fs::path root = fs::canonical(stagingPath);
  std::unique_ptr<archive, ArchiveReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, ArchiveWriteDeleter> out(archive_write_disk_new());
  if (!in || !out) throw UpdateError("the update archive could not be unpacked: out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Entries are written under the absolute (canonical) staging path, so libarchive's own
  // absolute-path refusal cannot be used; names are checked above that instead.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  auto failed = [](archive* a) {
    const char* why = archive_error_string(a);
    return UpdateError(std::string("the update archive could not be unpacked: ") + (why ? why : "unknown error"));
  };
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) throw failed(in.get());

  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) throw failed(in.get());
    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    auto relative = insidePath(name);
    if (!relative) leaves(name);

    auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink) {
      auto target = insidePath(hardlink);
      if (!target || *target == ".") leaves(name);
      archive_entry_set_hardlink(entry, (root / *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !linkStaysInside(*relative, target)) leaves(name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      throw UpdateError("the update archive holds an entry that is not a file, folder or link: " + name);
    }
    // Never carry set-id or sticky bits into the program folder.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, (root / *relative).c_str());

    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) throw failed(out.get());
    if (archive_entry_size(entry) > 0 && !hardlink) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) throw failed(in.get());
        if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) throw failed(out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) throw failed(out.get());
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) throw failed(out.get());

  // Links were checked one by one; a chain of links can still point out, so resolve each on disk.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) continue;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(it->path(), ec);
    if (ec || !isWithin(resolved, root)) leaves(it->path().lexically_relative(root).string());
  }
}

fs::path programFolder(const fs::path& staging) {
  std::vector<fs::directory_entry> top{fs::directory_iterator(staging), fs::directory_iterator()};
  if (top.size() == 1 && top.front().is_directory() && !top.front().is_symlink()) return top.front().path();
  fs::permissions(staging, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return staging;
}

// The swap replaces the whole folder, so it must be the program's own. A program installed into a
// shared folder (`make install` into /usr/local/bin) sits beside other programs, which the swap would
// delete: a file there that the new version does not bring is taken as someone else's. A release
// may still drop one of its own sub-folders.
void refuseForeignFiles(const fs::path& installed, const fs::path& fresh) {
  for (const auto& entry : fs::directory_iterator(installed)) {
    if (entry.is_directory() && !entry.is_symlink()) continue;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fresh / entry.path().filename(), ec)))
      throw UpdateError("the program's folder holds files that are not the program's (" +
                        entry.path().filename().string() + "); update it the way it was installed");
  }
}

}  // namespace

void swapPaths(const fs::path& a, const fs::path& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    throw UpdateError(std::string("the installed program could not be replaced: ") + std::strerror(errno));
  // File systems without an exchange: park one, move the other, put the first where the second was.
  fs::path parked = b;
  parked += ".previous";
  std::error_code ec;
  fs::rename(b, parked, ec);
  if (ec) throw UpdateError("the installed program could not be replaced: " + ec.message());
  fs::rename(a, b, ec);
  if (ec) {
    std::error_code ignored;
    fs::rename(parked, b, ignored);
    throw UpdateError("the installed program could not be replaced: " + ec.message());
  }
  fs::rename(parked, a, ec);
  if (ec) throw UpdateError("the previous program could not be set aside: " + ec.message());
}

void installArchive(std::span<const unsigned char> archive, const fs::path& installedPath,
                    const std::string& executableName) {
  fs::path installed = installedPath.lexically_normal();
  if (installed.has_filename() == false) installed = installed.parent_path();
  if (!fs::is_directory(installed)) throw UpdateError("the installed program folder was not found: " + installed.string());
  StagingFolder staging(installed);
  unpack(archive, staging.path());
  fs::path fresh = programFolder(staging.path());
  if (!executableName.empty() && !fs::is_regular_file(fresh / executableName))
    throw UpdateError("the update archive does not hold the program `" + executableName + "`");
  refuseForeignFiles(installed, fresh);
  swapPaths(fresh, installed);
}

}  // namespace vaelo::update
