#pragma once
// Object storage on disk under <data>/objects. Keys are relative paths of plain segments
// ([A-Za-z0-9._-], no "..", no empty segment); every member's objects live under their own
// "m<id>/" prefix, so a key sent by one member can never name another member's file.
// Writes go to a temporary file, synced to disk, and are linked into place (then the folder is
// synced), so a reader, a restart after a kill or a power cut sees either the whole object or
// none. Published objects never change: publishing onto a key in use is refused.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

class ObjectStore {
 public:
  enum class Publish { Done, Taken, Failed };

  class Writer {
   public:
    Writer(ObjectStore& store, std::filesystem::path temp);
    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&&) = delete;
    ~Writer();
    bool write(const char* data, size_t length);
    uint64_t size() const { return size_; }
    // Whether a write failed for lack of space (the temporary file is dropped either way).
    bool outOfSpace() const { return outOfSpace_; }
    // Closes the file and publishes it under the key; DiskFull when there is no room left.
    Publish commit(std::string_view key);
    const std::filesystem::path& tempPath() const { return temp_; }

   private:
    ObjectStore* store_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    bool failed_ = false;
    bool outOfSpace_ = false;
  };

  explicit ObjectStore(std::filesystem::path root);

  static bool isValidKey(std::string_view key);
  // The member-scoped key for a key the interface chose; throws StorageError when unusable.
  static std::string memberKey(int64_t memberId, std::string_view clientKey);
  // A fresh member-scoped key "<prefix>/<uuid>.<ext>".
  static std::string newKey(int64_t memberId, std::string_view prefix, std::string_view extension);
  static std::string extensionOf(std::string_view name);  // lower-cased text after the last "."

  std::filesystem::path pathOf(std::string_view key) const;
  std::optional<uint64_t> size(std::string_view key) const;
  bool exists(std::string_view key) const { return size(key).has_value(); }
  Writer create();
  bool put(std::string_view key, std::string_view bytes);
  // Publishes a finished temporary file (an upload part) under the key; the temporary file
  // is gone afterwards when it was published. DiskFull when there is no room for it.
  Publish publish(const std::filesystem::path& temp, std::string_view key);
  bool adopt(const std::filesystem::path& temp, std::string_view key) { return publish(temp, key) == Publish::Done; }
  // Drops temporary files a killed upload left behind. Only the server that owns the data
  // folder may do this: another process's upload in flight lives there too.
  void clearTemporaryFiles();
  void remove(std::string_view key);
  std::filesystem::path tempDir() const { return root_ / ".tmp"; }

 private:
  std::filesystem::path root_;
};

}  // namespace vaelo::server
