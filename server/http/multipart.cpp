/*
 * Parses a streamed multipart body through httplib's two callbacks. Each part header closes the
 * previous file and opens either a temporary file or a text entry, and each chunk is appended to
 * whichever part is open. The first refusal is latched in status and problem, and the latched
 * refusal is thrown ahead of the generic malformed-form error. The form owns its temporary files
 * until a handler empties their path.
 */
#include "http/multipart.hpp"

#include "http/error.hpp"
#include "domain/fields.hpp"
#include "util/disk_full.hpp"
#include "util/util.hpp"

#include <cerrno>

#include <cstdio>
#include <memory>

namespace vaelo::server {

namespace fs = std::filesystem;

MultipartForm::~MultipartForm() {
  for (auto& f : uploads) {
    if (f.temp.empty()) continue;
    std::error_code ec;
    fs::remove(f.temp, ec);
  }
}

const std::string* MultipartForm::text(const std::string& name) const {
  auto it = texts.find(name);
  return it == texts.end() ? nullptr : &it->second;
}

// Returns the first part with that field name; files() returns all of them.
UploadedFile* MultipartForm::file(const std::string& name) {
  for (auto& f : uploads)
    if (f.field == name) return &f;
  return nullptr;
}

std::vector<UploadedFile*> MultipartForm::files(const std::string& name) {
  std::vector<UploadedFile*> out;
  for (auto& f : uploads)
    if (f.field == name) out.push_back(&f);
  return out;
}

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
}  // namespace

MultipartForm readMultipart(const httplib::ContentReader& reader, const fs::path& tempDir) {
  MultipartForm form;
  std::unique_ptr<std::FILE, FileCloser> current;
  std::string currentName;
  bool currentIsFile = false;
  uint64_t total = 0;
  // Nonzero once a refusal is chosen. It is kept so that the reader's own false result does not
  // hide the specific status and text.
  int status = 0;
  std::string problem;
  size_t parts = 0;

  // A full disk is said as such (507); any other failure to write is the server's own.
  auto storeFailed = [&](int error) {
    status = isOutOfSpace(error) ? 507 : 500;
    problem = isOutOfSpace(error) ? kDiskFullText : "The server could not store the upload.";
  };
  auto finishPart = [&] {
    if (current) {
      bool ok = std::fflush(current.get()) == 0;
      // errno is read right after fflush, before reset closes the file, because the close may
      // change it.
      int error = errno;
      current.reset();
      if (!ok) storeFailed(error);
    }
  };

  bool ok = reader(
      [&](const httplib::MultipartFormData& header) {
        finishPart();
        if (status) return false;
        // A part beyond the 64th is refused before any file is opened for it.
        if (++parts > 64) {
          status = 400;
          problem = "The form has too many parts.";
          return false;
        }
        currentName = header.name;
        currentIsFile = !header.filename.empty();
        if (!isValidUtf8(header.name) || !isValidUtf8(header.filename)) {
          status = 400;
          problem = "The form's part names must be UTF-8.";
          return false;
        }
        if (currentIsFile) {
          UploadedFile f;
          f.field = header.name;
          f.filename = header.filename;
          f.contentType = header.content_type;
          f.temp = tempDir / ("part-" + randomToken(20));
          current.reset(std::fopen(f.temp.c_str(), "wb"));
          // A 1 MiB buffer keeps large uploads from being written in small pieces.
          if (current) std::setvbuf(current.get(), nullptr, _IOFBF, 1 << 20);
          if (!current) {
            storeFailed(errno);
            return false;
          }
          form.uploads.push_back(std::move(f));
        } else {
          // Creates the entry so a text part with no content is still present, as an empty string.
          // A repeated name appends to the same text, and the per-field limit then applies to the
          // combined text.
          form.texts[currentName];
        }
        return true;
      },
      [&](const char* data, size_t length) {
        // The 2 GiB bound counts the bytes of all parts together, files and texts alike.
        total += length;
        if (total > kMaxUploadBytes) {
          status = 413;
          problem = "The upload is too large (2 GiB at most).";
          return false;
        }
        if (currentIsFile) {
          if (std::fwrite(data, 1, length, current.get()) != length) {
            storeFailed(errno);
            return false;
          }
          form.uploads.back().size += length;
        } else {
          auto& text = form.texts[currentName];
          if (text.size() + length > kMaxFormText) {
            status = 413;
            problem = "A form field is too large.";
            return false;
          }
          text.append(data, length);
        }
        return true;
      });
  finishPart();
  if (status) throw HttpError(status, problem);
  if (!ok) throw HttpError(400, "The multipart form is malformed.");
  // Each text is checked once it is whole, because a chunk may end inside a UTF-8 sequence. A
  // throw here destroys the form, which removes its temporary files.
  for (auto& [name, value] : form.texts) {
    if (!isValidUtf8(value) || value.find('\0') != std::string::npos)
      throw HttpError(400, "The form field “" + name + "” is not valid text.");
  }
  return form;
}

}  // namespace vaelo::server
