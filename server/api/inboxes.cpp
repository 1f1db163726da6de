// Submission inboxes: a public page "/i/<slug>" where anyone with the link sends one audio
// file with their name, e-mail and a note. The inbox's owner hears about each submission
// and can save one to the library as a track.
#include "api/media_types.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "domain/notifications.hpp"
#include "api/track_json.hpp"
#include "api/uploads.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace vaelo::server {

namespace {

// A uid outside the member's scope gives the same 404 as an unknown one.
int64_t requireInbox(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = db.queryOne<int64_t>("SELECT id FROM inboxes WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) throw HttpError(404, "Inbox not found.");
  return *id;
}

// ?1 is used twice, for the row and for its submission count; withSubmissions adds every
// submission, newest first.
nlohmann::json inboxJson(Context& ctx, Connection& db, int64_t id, bool withSubmissions) {
  auto& st = db.prepare(
      "SELECT uid, slug, name, description, created_at, (SELECT COUNT(*) FROM inbox_submissions WHERE inbox_id = ?1) "
      "FROM inboxes WHERE id = ?1");
  st.bind(id);
  st.step();
  nlohmann::json inbox = {{"id", st.text(0)},
                          {"slug", st.text(1)},
                          {"url", ctx.origin() + "/i/" + st.text(1)},
                          {"name", st.text(2)},
                          {"description", st.isNull(3) ? nlohmann::json(nullptr) : nlohmann::json(st.text(3))},
                          {"createdAt", st.text(4)},
                          {"submissionCount", st.i64(5)}};
  // Reset before the submissions statement runs on the same connection.
  st.reset();
  if (!withSubmissions) return inbox;
  auto list = nlohmann::json::array();
  auto& s = db.prepare(
      "SELECT uid, name, email, message, filename, file_format, file_size_bytes, object_key, saved_track_uid, "
      "created_at FROM inbox_submissions WHERE inbox_id = ? ORDER BY id DESC");
  s.bind(id);
  // Maps a null column to JSON null and any other to its text.
  auto opt = [&](int col) { return s.isNull(col) ? nlohmann::json(nullptr) : nlohmann::json(s.text(col)); };
  while (s.step()) {
    // The download link appends "&download=1" to the media link, which the media route reads to
    // send the file as an attachment; this relies on mediaUrl's link already carrying a query
    // string.
    auto url = mediaUrl(ctx.app, ctx.origin(), s.view(7), s.view(4));
    list.push_back({{"id", s.text(0)},
                    {"name", s.text(1)},
                    {"email", opt(2)},
                    {"message", opt(3)},
                    {"filename", s.text(4)},
                    {"fileFormat", s.text(5)},
                    {"fileSizeBytes", s.i64(6)},
                    {"audioUrl", url},
                    {"downloadUrl", url + "&download=1"},
                    {"savedTrackId", opt(8)},
                    {"createdAt", s.text(9)}});
  }
  inbox["submissions"] = std::move(list);
  return inbox;
}

// The headers allow no scripts, only inline styles and form posts back to this origin, forbid
// framing and caching; the heading is escaped here, but body is inserted as given, so each caller
// escapes its own text.
void publicPage(Context& ctx, const std::string& heading, const std::string& body, int status = 200) {
  ctx.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  ctx.res.set_header("X-Frame-Options", "DENY");
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.sendText(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><meta name=\"robots\" content=\"noindex\"><title>" +
          htmlEscape(heading) +
          " · vaelo</title><style>body{font:15px/1.5 system-ui,sans-serif;background:#0a0a0c;color:#ecebe8;margin:0;"
          "display:flex;justify-content:center}main{width:100%;max-width:560px;padding:40px 20px}.muted{color:#9a978f}"
          "label{display:block;margin-top:12px}input,textarea{width:100%;box-sizing:border-box;padding:10px;"
          "border-radius:8px;border:1px solid #333;background:#16161a;color:inherit;font:inherit}button{margin-top:16px;"
          "padding:10px 16px;border:0;border-radius:8px;background:#c9b6ff;color:#111;font-weight:600}</style></head>"
          "<body><main><h1>" +
          htmlEscape(heading) + "</h1>" + body + "</main></body></html>",
      "text/html; charset=utf-8", status);
}

// What the public page needs of an inbox, read by slug alone without any member scope.
struct PublicInbox {
  int64_t id = 0, ownerId = 0;
  std::string name, slug;
  std::optional<std::string> description;
};

// Any inbox whose slug matches is found, whoever owns it; the slug is the only key.
std::optional<PublicInbox> findPublicInbox(Connection& db, const std::string& slug) {
  auto& st = db.prepare("SELECT id, owner_id, name, slug, description FROM inboxes WHERE slug = ?");
  st.bind(slug);
  if (!st.step()) return std::nullopt;
  PublicInbox in{st.i64(0), st.i64(1), st.text(2), st.text(3), st.optText(4)};
  st.reset();
  return in;
}

// The description, error and slug are escaped; the maxlength attributes match the server's limits
// of 200 for name and e-mail and 5000 for the note.
void showForm(Context& ctx, const PublicInbox& in, const std::string& error = "", int status = 200) {
  std::string body = in.description ? "<p class=\"muted\">" + htmlEscape(*in.description) + "</p>" : "";
  if (!error.empty()) body += "<p>" + htmlEscape(error) + "</p>";
  body += "<form method=\"post\" enctype=\"multipart/form-data\" action=\"/i/" + htmlEscape(in.slug) +
          "\"><label>Your name<input name=\"name\" required maxlength=\"200\"></label><label>E-mail (optional)<input "
          "name=\"email\" type=\"email\" maxlength=\"200\"></label><label>Note (optional)<textarea name=\"message\" "
          "rows=\"3\" maxlength=\"5000\"></textarea></label><label>Audio file (WAV, MP3, AIFF, FLAC or M4A)<input "
          "name=\"file\" type=\"file\" required accept=\".wav,.mp3,.aiff,.aif,.flac,.m4a\"></label><button "
          "type=\"submit\">Send</button></form>";
  publicPage(ctx, in.name, body, status);
}

// The first bytes of an uploaded part, as many as the audio rule reads.
std::string readHead(const std::filesystem::path& path) {
  // The string is cut to what was actually read, so a 10-byte file yields 10 bytes and an
  // unreadable one an empty string.
  std::string head(kSniffBytes, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return head;
}

// Checks run cheapest first (inbox, multipart body, name, non-empty file, extension, content
// sniff), and only then is the file stored and recorded.
void submit(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto in = findPublicInbox(*db, ctx.param("slug"));
  if (!in) return publicPage(ctx, "This inbox doesn’t exist", "<p class=\"muted\">Check the address.</p>", 404);
  if (!ctx.isMultipart()) return showForm(ctx, *in, "Choose a file to send.", 400);
  auto& form = ctx.form();
  // A field that is missing, blank, over its limit or not valid UTF-8 counts as absent: an e-mail
  // of 300 bytes is silently stored as null rather than refused.
  auto text = [&](const char* name, size_t max) -> std::optional<std::string> {
    auto* t = form.text(name);
    if (!t) return std::nullopt;
    auto v = trimJs(*t);
    if (v.empty()) return std::nullopt;
    if (v.size() > max || !isValidUtf8(v)) return std::nullopt;
    return v;
  };
  auto name = text("name", 200);
  if (!name) return showForm(ctx, *in, "Add your name.", 400);
  auto* file = form.file("file");
  if (!file || file->size == 0) return showForm(ctx, *in, "Choose a file to send.", 400);
  auto ext = ObjectStore::extensionOf(file->filename);
  // Both the extension and the file's first bytes must say audio; a renamed non-audio file fails
  // the second check.
  if (!isAudioExtension(ext)) return showForm(ctx, *in, "That file type isn’t taken: send WAV, MP3, AIFF, FLAC or M4A.", 415);
  if (audioKindOf(readHead(file->temp)).empty())
    return showForm(ctx, *in, "That file isn’t audio: send WAV, MP3, AIFF, FLAC or M4A.", 415);
  // Strips any client-sent directory: "C:\music\demo.wav" becomes "demo.wav", and a name with no
  // slash stays whole because npos + 1 wraps to 0.
  auto filename = file->filename.substr(file->filename.find_last_of("/\\") + 1);
  // An unusable name falls back to "submission." plus the extension, e.g. "submission.wav".
  if (!isValidUtf8(filename) || filename.size() > 255) filename = "submission." + ext;
  // Stored under the inbox owner's objects, like everything else of their library.
  auto key = ObjectStore::newKey(in->ownerId, "submissions", ext);
  // adopt moves the upload's temporary file under the key; temp is then cleared so the upload no
  // longer names a file the store now holds.
  if (!ctx.app.objects.adopt(file->temp, key)) throw HttpError(507, "The server could not store the file.");
  file->temp.clear();
  auto format = ext;
  // The stored format is the extension in upper case: "m4a" becomes "M4A".
  for (auto& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Transaction tx(*db);
  // E-mail and note are read through the same lenient lambda, so bad values turn into nulls here.
  db->prepare(
        "INSERT INTO inbox_submissions (uid, inbox_id, name, email, message, filename, file_format, file_size_bytes, "
        "object_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("sub"), in->id, *name, text("email", 200), text("message", 5000), filename, format,
            static_cast<int64_t>(file->size), key, nowIso())
      .run();
  // The owner's notice is written in the same transaction as the submission, so both commit or
  // neither does.
  notify(*db, in->ownerId, {"inbox", "New submission to “" + in->name + "”", *name + " · " + filename, std::nullopt,
                            std::nullopt});
  tx.commit();
  publicPage(ctx, "Thanks — it’s in", "<p class=\"muted\">Your file reached “" + htmlEscape(in->name) +
                                          "”. You can close this page.</p>");
}

}  // namespace

// The /api routes are scoped to the member or workspace; the /i/ routes are public and reach an
// inbox by slug alone.
void registerInboxRoutes(Router& r) {
  r.get("/api/inboxes", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    // Newest first; the id breaks ties between inboxes created in the same instant.
    auto& st = db->prepare("SELECT id FROM inboxes WHERE " VAELO_SCOPE_SQL " ORDER BY created_at DESC, id DESC");
    st.bind(scope);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.i64(0));
    auto list = nlohmann::json::array();
    for (auto id : ids) list.push_back(inboxJson(ctx, *db, id, false));
    ctx.send({{"inboxes", list}});
  });
  r.get("/api/inboxes/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    ctx.send({{"inbox", inboxJson(ctx, *db, requireInbox(*db, scope, ctx.param("id")), true)}});
  });
  r.post("/api/inboxes", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.fields();
    auto name = trimJs(f.requireText("name", 200));
    if (name.empty()) badRequest("An inbox needs a name.");
    auto description = f.nullableText("description", 5000).value_or(std::nullopt);
    if (description && trimJs(*description).empty()) description.reset();
    auto db = ctx.app.db.lease();
    auto now = nowIso();
    // The public slug is a separate random 12-character token, so the address does not reveal the
    // inbox's uid; the owner is the scope's member, and the workspace is the scope's.
    db->prepare(
          "INSERT INTO inboxes (uid, slug, owner_id, workspace_id, name, description, created_at) VALUES (?, ?, ?, ?, ?, "
          "?, ?)")
        .bind(newId("inb"), randomToken(12), scope.memberId, scope.workspaceId, name, description, now)
        .run();
    ctx.send({{"inbox", inboxJson(ctx, *db, db->lastInsertRowId(), true)}});
  });
  r.del("/api/inboxes/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto id = requireInbox(*db, scope, ctx.param("id"));
    // The submissions' object keys are gathered before the inbox row is deleted and released only
    // afterwards.
    std::vector<std::string> keys;
    auto& st = db->prepare("SELECT object_key FROM inbox_submissions WHERE inbox_id = ?");
    st.bind(id);
    while (st.step()) keys.push_back(st.text(0));
    db->prepare("DELETE FROM inboxes WHERE id = ?").bind(id).run();
    releaseObjects(ctx.app, *db, keys);
    ctx.ok();
  });
  r.post("/api/inbox-submissions/{id}/save", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    // Read and write in one transaction: two saves at once must make one track.
    Transaction tx(*db);
    // workspace_id IS ? also matches a null workspace; inside a workspace any member may save a
    // submission, outside one only the inbox owner may.
    auto& st = db->prepare(
        "SELECT s.id, s.object_key, s.filename, s.file_format, s.file_size_bytes, s.saved_track_uid, s.name FROM "
        "inbox_submissions s JOIN inboxes i ON i.id = s.inbox_id WHERE s.uid = ? AND i.workspace_id IS ? AND "
        "(? IS NOT NULL OR i.owner_id = ?)");
    st.bind(ctx.param("id"), scope);
    if (!st.step()) throw HttpError(404, "Submission not found.");
    auto id = st.i64(0);
    StoredAudio audio{st.text(1), st.text(2), st.text(3), static_cast<uint64_t>(st.i64(4))};
    auto saved = st.optText(5);
    auto submitter = st.text(6);
    st.reset();
    // An earlier save is answered with the same track; if that track no longer exists, a new one
    // is made and the link replaced.
    if (saved)
      if (auto row = findTrack(*db, scope, *saved)) {
        tx.commit();
        return ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, *row));
      }
    // The new track's uid is read back, and the submitter's name becomes its artist name.
    auto track = createTrack(*db, scope, ctx.me(), audio, durationOf(ctx.app, audio, std::nullopt), std::nullopt);
    auto& u = db->prepare("SELECT uid FROM tracks WHERE id = ?");
    u.bind(track);
    u.step();
    auto uid = u.text(0);
    u.reset();
    db->prepare("UPDATE tracks SET artist_name = ? WHERE id = ?").bind(submitter, track).run();
    db->prepare("UPDATE inbox_submissions SET saved_track_uid = ? WHERE id = ?").bind(uid, id).run();
    tx.commit();
    ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, track));
  });
  // The public form needs no sign-in; an unknown slug gets a 404 page rather than JSON.
  r.get("/i/{slug}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto in = findPublicInbox(*db, ctx.param("slug"));
    if (!in) return publicPage(ctx, "This inbox doesn’t exist", "<p class=\"muted\">Check the address.</p>", 404);
    showForm(ctx, *in);
  }, {.auth = false});
  // Submissions arrive as public multipart posts to the same address the form came from.
  r.post("/i/{slug}", submit, {.auth = false, .multipart = true});
}

}  // namespace vaelo::server
