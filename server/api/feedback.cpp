// Feedback reports: subject, message, the page path and up to six pictures, kept on disk.
#include "api/pictures.hpp"
#include "api/routes.hpp"
#include "http/error.hpp"
#include "util/util.hpp"


namespace vaelo::server {

void registerFeedbackRoutes(Router& r) {
  r.post("/api/feedback", [](Context& ctx) {
    auto& form = ctx.form();
    auto textOf = [&](const char* name, size_t max) {
      const auto* v = form.text(name);
      std::string t = v ? trimJs(*v) : "";
      checkText(name, t, max);
      return t;
    };
    auto subject = textOf("subject", 160 * 4);
    auto message = textOf("message", 5000 * 4);
    auto path = textOf("path", 2000);
    if (subject.empty() || message.empty()) badRequest("Please fill in a subject and a message.");
    auto images = form.files("image");
    if (images.size() > 6) badRequest("Attach at most six images.");
    nlohmann::json keys = nlohmann::json::array();
    for (auto* image : images) {
      if (image->size > kMaxPictureBytes) throw HttpError(413, "An image is too large (25 MB at most).");
      // Kept as given (BMP, HEIC, TIFF … whatever the screenshot tool made) and never served
      // back, so its type needs no check.
      auto type = ObjectStore::extensionOf(image->filename);
      auto key = ObjectStore::newKey(ctx.me().id, "feedback", type.empty() ? "bin" : type);
      if (!ctx.app.objects.adopt(image->temp, key)) throw HttpError(507, "The server could not store an image.");
      image->temp.clear();
      keys.push_back(key);
    }
    auto db = ctx.app.db.lease();
    db->prepare("INSERT INTO feedback (user_id, subject, message, path, image_keys, created_at) VALUES (?,?,?,?,?,?)")
        .bind(ctx.me().id, subject, message, path.empty() ? std::nullopt : std::optional<std::string>(path),
              keys.dump(), nowIso())
        .run();
    ctx.ok();
  }, {.multipart = true});
}

}  // namespace vaelo::server
