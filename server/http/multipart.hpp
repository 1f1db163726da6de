#pragma once
// Streaming multipart/form-data: file parts go straight to temporary files beside the object
// store (never whole into memory), text parts are kept as texts. Temporary files that no
// handler adopted are removed when the form goes away.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vaelo::server {

inline constexpr uint64_t kMaxUploadBytes = 2ull << 30;  // 2 GiB
inline constexpr size_t kMaxFormText = 1 << 20;          // per text part

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string contentType;
  std::filesystem::path temp;  // emptied once adopted by the object store
  uint64_t size = 0;
};

class MultipartForm {
 public:
  MultipartForm() = default;
  MultipartForm(const MultipartForm&) = delete;
  MultipartForm& operator=(const MultipartForm&) = delete;
  MultipartForm(MultipartForm&&) = default;
  MultipartForm& operator=(MultipartForm&&) = default;
  ~MultipartForm();

  const std::string* text(const std::string& name) const;
  UploadedFile* file(const std::string& name);
  std::vector<UploadedFile*> files(const std::string& name);

  std::map<std::string, std::string> texts;
  std::vector<UploadedFile> uploads;
};

// Reads the whole form from the request; throws HttpError 400 (broken form) or 413.
MultipartForm readMultipart(const httplib::ContentReader& reader, const std::filesystem::path& tempDir);

}  // namespace vaelo::server
