/*
 * Gives the updater tests real inputs on disk: TempDir owns a unique folder that the other helpers
 * write into, and readText, writeText and writeBytes move bytes between memory and files.
 * MinisignKeys drives the minisign binary through run, which throws on any nonzero exit, and
 * returns key and signature files as the base64 text base64File produces. makeTarGz turns a list
 * of TarEntry descriptions into gzip-compressed tar bytes held in memory, which writeBytes can
 * then store for signing. Key files live in the folder they were given, so that folder must still
 * exist whenever sign runs.
 */
#pragma once
// Fixtures for the updater tests: temporary folders, minisign keys and signatures made by the
// real `minisign` tool, and gzip + tar archives written with libarchive (including the hostile
// kinds a tar tool refuses to make).

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vaelo::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder, so
  // pattern must be a writable buffer; a null return means no folder was made and construction
  // throws.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vaelo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The error_code overload of remove_all keeps a cleanup failure from throwing out of the
  // destructor.
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copying is deleted because two owners would both remove the same folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // Lets fixtures write dir / "name" for paths inside the folder.
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Missing parent folders are created first, and binary mode stores the text byte for byte,
// replacing any earlier file.
inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Single quotes keep paths with spaces as one shell word in the commands run builds.
inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline void run(const std::string& command) {
  // std::system runs the command through the shell with all output discarded; a nonzero status
  // throws with the command text, so a missing minisign tool fails the test during setup.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Standard base64 with '=' padding over the raw file bytes: whole 3-byte groups become 4
// characters, one leftover byte gives 2 characters and "==", two give 3 characters and "=". A
// 4-byte file yields 4 + 2 + 2 = 8 characters; an empty file yields an empty string.
inline std::string base64File(const fs::path& path) {
  std::string text = readText(path);
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < text.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A minisign key pair made by the minisign tool, without a password.
class MinisignKeys {
 public:
  // Makes a new pair at construction, -f letting it overwrite files from an earlier pair in the
  // same folder; name lets two pairs share one folder.
  explicit MinisignKeys(const fs::path& dir, const std::string& name = "key")
      : pub_(dir / (name + ".pub")), secret_(dir / (name + ".key")) {
    fs::create_directories(dir);
    run("minisign -G -W -f -p " + quoted(pub_) + " -s " + quoted(secret_));
  }
  std::string publicBase64() const { return base64File(pub_); }
  // The whole signature file as base64, as a manifest carries it; prehashed unless `legacy`.
  std::string sign(const fs::path& file, bool legacy = false) const {
    // The signature lands beside the file as .minisig or .legacy.minisig, so signing one file both
    // ways keeps both.
    fs::path sig = file;
    sig += legacy ? ".legacy.minisig" : ".minisig";
    run("minisign -S -W " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret_) + " -x " + quoted(sig) + " -m " +
        quoted(file));
    return base64File(sig);
  }
  const fs::path& publicFile() const { return pub_; }

 private:
  fs::path pub_, secret_;
};

// One archive member for makeTarGz; mode becomes its permission bits.
struct TarEntry {
  enum Kind { File, Folder, Symlink, Hardlink, Fifo } kind = File;
  std::string path;
  std::string content;  // file content, or the link target
  int mode = 0644;
};

// The writer gets a fixed memory buffer, so room is sized up front: 1 MiB plus each entry's
// content and 1024 bytes of header slack. Two 5-byte files give 1048576 + 2 × 1029 = 1050634
// bytes; used receives how many were written and the vector is cut to that.
inline std::vector<unsigned char> makeTarGz(const std::vector<TarEntry>& entries) {
  std::size_t room = 1 << 20;
  for (const auto& e : entries) room += e.content.size() + 1024;
  std::vector<unsigned char> bytes(room);
  size_t used = 0;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_memory(a.get(), bytes.data(), bytes.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("archive open failed");
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    // A fixed mtime keeps entries independent of the clock.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.kind) {
      case TarEntry::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case TarEntry::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      // A hard link is written as a regular entry with no size set, its content naming the linked
      // path.
      case TarEntry::Hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case TarEntry::Fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error("archive header failed");
    // Only regular files carry data; empty files, folders, links and fifos get a header alone.
    if (e.kind == TarEntry::File && !e.content.empty())
      archive_write_data(a.get(), e.content.data(), e.content.size());
  }
  // Closing flushes the gzip trailer into the buffer, so used is final only afterwards.
  archive_write_close(a.get());
  bytes.resize(used);
  return bytes;
}

// Unlike writeText, this creates no folders: the parent must already exist.
inline void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vaelo::testing
