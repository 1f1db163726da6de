#include "storage/objects.hpp"

#include "storage/error.hpp"
#include "util/disk_full.hpp"
#include "util/util.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vaelo::server {

namespace fs = std::filesystem;

ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) { fs::create_directories(root_ / ".tmp"); }

void ObjectStore::clearTemporaryFiles() {
  // Temporary files left by a killed upload are never an answered object.
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(root_ / ".tmp", ec)) fs::remove(entry.path(), ec);
}

bool ObjectStore::isValidKey(std::string_view key) {
  if (key.empty() || key.size() > 400 || key.front() == '/' || key.back() == '/') return false;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    auto segment = key.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.front() == '.') return false;
    for (char c : segment) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

std::string ObjectStore::memberKey(int64_t memberId, std::string_view clientKey) {
  if (!isValidKey(clientKey))
    throw StorageError(StorageError::Kind::InvalidKey, "That storage key is not allowed: use letters, digits, “-”, “_”, “.” and “/”.");
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string&&.
  std::string key = "m";
  key.append(std::to_string(memberId)).append("/").append(clientKey);
  return key;
}

std::string ObjectStore::newKey(int64_t memberId, std::string_view prefix, std::string_view extension) {
  std::string key = "m";
  key.append(std::to_string(memberId)).append("/").append(prefix).append("/").append(newUuid());
  if (!extension.empty()) key.append(".").append(extension);
  return key;
}

std::string ObjectStore::extensionOf(std::string_view name) {
  auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  auto dot = name.rfind('.');
  auto ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  std::string out = lowerAscii(ext);
  for (char c : out)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "";
  return out.size() <= 8 ? out : "";
}

fs::path ObjectStore::pathOf(std::string_view key) const { return root_ / fs::path(std::string(key)); }

std::optional<uint64_t> ObjectStore::size(std::string_view key) const {
  if (!isValidKey(key)) return std::nullopt;
  std::error_code ec;
  auto p = pathOf(key);
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  auto n = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return n;
}

ObjectStore::Writer ObjectStore::create() { return Writer(*this, tempDir() / ("up-" + randomToken(20))); }

ObjectStore::Writer::Writer(ObjectStore& store, fs::path temp) : store_(&store), temp_(std::move(temp)) {
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_) {
    failed_ = true;
    outOfSpace_ = isOutOfSpace(errno);
  }
  // Uploads arrive in 4 KB reads; a large buffer turns them into few large writes.
  else std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

ObjectStore::Writer::Writer(Writer&& other) noexcept
    : store_(other.store_), temp_(std::move(other.temp_)), file_(other.file_), size_(other.size_),
      failed_(other.failed_), outOfSpace_(other.outOfSpace_) {
  other.file_ = nullptr;
  other.temp_.clear();
}

ObjectStore::Writer::~Writer() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

bool ObjectStore::Writer::write(const char* data, size_t length) {
  if (failed_ || !file_) return false;
  if (length >= (256u << 10)) {
    // Blocks read past the HTTP library are already large: write them as they are rather than
    // copy them through the stream's buffer first.
    if (std::fflush(file_) != 0) failed_ = true;
    for (size_t done = 0; !failed_ && done < length;) {
      auto n = ::write(fileno(file_), data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed_ = true;
      else done += static_cast<size_t>(n);
    }
  } else if (std::fwrite(data, 1, length, file_) != length) {
    failed_ = true;
  }
  size_ += length;
  if (failed_) outOfSpace_ = isOutOfSpace(errno);
  // Start writing every few megabytes back to disk while the rest still arrives, so the sync
  // before publishing has little left to wait for (an upload lands at disk speed, not at
  // network time plus disk time).
  constexpr uint64_t kWritebackStep = 8u << 20;
  if (!failed_ && (size_ - length) / kWritebackStep != size_ / kWritebackStep) {
    if (std::fflush(file_) != 0) {
      failed_ = true;
      outOfSpace_ = isOutOfSpace(errno);
    } else {
      ::sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
  }
  return !failed_;
}

ObjectStore::Publish ObjectStore::Writer::commit(std::string_view key) {
  if (!file_ || failed_) return Publish::Failed;
  bool ok = std::fflush(file_) == 0;
  int error = ok ? 0 : errno;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  file_ = nullptr;
  if (!ok) {
    outOfSpace_ = isOutOfSpace(error);
    if (outOfSpace_) throw DiskFull();
    return Publish::Failed;
  }
  auto result = store_->publish(temp_, key);
  if (result == Publish::Done) temp_.clear();
  return result;
}

namespace {

bool syncPath(const fs::path& path, bool directory) {
  int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

ObjectStore::Publish ObjectStore::publish(const fs::path& temp, std::string_view key) {
  if (!isValidKey(key)) return Publish::Failed;
  // The bytes reach the disk before the name does, so a power cut never publishes half a file.
  if (!syncPath(temp, false)) {
    if (isOutOfSpace(errno)) throw DiskFull();
    return Publish::Failed;
  }
  std::error_code ec;
  auto target = pathOf(key);
  fs::create_directories(target.parent_path(), ec);
  if (ec && isOutOfSpace(ec.value())) throw DiskFull();
  // link() never replaces an existing name, which keeps published objects immutable even
  // when two uploads race for one key.
  if (::link(temp.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return Publish::Taken;
    if (isOutOfSpace(errno)) throw DiskFull();
    return Publish::Failed;
  }
  ::unlink(temp.c_str());
  // The new name (and any folder made for it) reaches the disk too.
  for (auto dir = target.parent_path(); ; dir = dir.parent_path()) {
    syncPath(dir, true);
    if (dir == root_ || !dir.has_parent_path() || dir.parent_path() == dir) break;
  }
  return Publish::Done;
}

bool ObjectStore::put(std::string_view key, std::string_view bytes) {
  auto writer = create();
  return writer.write(bytes.data(), bytes.size()) && writer.commit(key) == Publish::Done;
}

void ObjectStore::remove(std::string_view key) {
  if (!isValidKey(key)) return;
  std::error_code ec;
  fs::remove(pathOf(key), ec);
}

}  // namespace vaelo::server
