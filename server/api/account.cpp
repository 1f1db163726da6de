// The member's own record: me, profile edits, onboarding, avatar, feature switches.
#include "api/features.hpp"
#include "api/members.hpp"
#include "api/object_refs.hpp"
#include "api/pictures.hpp"
#include "api/routes.hpp"
#include "http/error.hpp"
#include "http/server.hpp"
#include "util/util.hpp"

#include <set>

namespace vaelo::server {

namespace {

// Answers with the member's record built by userJson, so each route that changes the record ends
// by sending its fresh state.
void sendMe(Context& ctx, Connection& db) { ctx.send({{"user", userJson(ctx.app, db, ctx.me().id, ctx.origin())}}); }

// Checks the members of `settings` the interface knows; others are kept as sent.
void checkSettings(const nlohmann::json& settings) {
  // A missing or null member passes, and so does a string equal to one of `values`. Any other
  // value, including a non-string, is a 400.
  auto oneOf = [&](const char* name, std::initializer_list<const char*> values) {
    auto it = settings.find(name);
    if (it == settings.end() || it->is_null()) return;
    if (it->is_string())
      for (const char* v : values)
        if (*it == v) return;
    badRequest(std::string("settings.") + name + " has an unknown value.");
  };
  auto boolean = [&](const char* name) {
    auto it = settings.find(name);
    if (it != settings.end() && !it->is_null() && !it->is_boolean())
      badRequest(std::string("settings.") + name + " must be true or false.");
  };
  auto text = [&](const char* name) {
    auto it = settings.find(name);
    if (it != settings.end() && !it->is_null() && !it->is_string())
      badRequest(std::string("settings.") + name + " must be a text.");
  };
  oneOf("theme", {"dark", "light", "system"});
  oneOf("keyNotation", {"both", "camelot", "musical"});
  oneOf("defaultSharePermission", {"stream", "download"});
  oneOf("profileVisibility", {"private", "public"});
  oneOf("allowMessagesFrom", {"anyone", "shared", "none"});
  for (const char* b : {"reduceMotion", "workspacePrompted", "autoDownloadOffline", "allowReshareDefault",
                        "showListenActivity", "muteActivityNotifications"})
    boolean(b);
  text("workflow");
  text("epkHeadline");
  // Only the four listed day counts are accepted; a missing or null member is not checked.
  if (auto it = settings.find("defaultShareExpiryDays"); it != settings.end() && !it->is_null()) {
    if (!it->is_number() || (*it != 0 && *it != 1 && *it != 7 && *it != 30))
      badRequest("settings.defaultShareExpiryDays must be 0, 1, 7 or 30.");
  }
  if (auto it = settings.find("epkSocials"); it != settings.end() && !it->is_null()) {
    if (!it->is_object()) badRequest("settings.epkSocials must be an object.");
    for (auto& [k, v] : it->items())
      if (!v.is_string()) badRequest("settings.epkSocials members must be texts.");
  }
  // The limit applies to the serialised JSON, 64 * 1024 = 65,536 bytes, and is checked before the
  // recursive walk below.
  if (settings.dump().size() > 64 * 1024) badRequest("settings is too large.");
  // Every text inside, known or not, follows the rules of every other text field.
  auto checkTexts = [](const auto& self, const nlohmann::json& value, const std::string& path) -> void {
    if (value.is_string()) checkText(path, value.get_ref<const std::string&>(), 64 * 1024);
    if (value.is_object())
      for (auto& [k, v] : value.items()) {
        checkText(path + " key", k, 200);
        self(self, v, path + "." + k);
      }
    if (value.is_array())
      for (const auto& v : value) self(self, v, path);
  };
  checkTexts(checkTexts, settings, "settings");
}

// Blank texts clear a profile field (stored as null).
std::optional<std::string> blankToNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = trimJs(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// All edits share one transaction, which is committed only after every field and the settings
// merge have been handled. The reply is sent after the commit.
void updateProfile(Context& ctx) {
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto id = ctx.me().id;
  // nullableText yields nothing for an absent field, which leaves the column untouched. A sent
  // null or blank text clears the column, except for the display name, which must not be empty.
  if (auto v = f.nullableText("displayName", 120)) {
    auto name = blankToNull(*v);
    if (!name) badRequest("Your display name can’t be empty.");
    db->prepare("UPDATE users SET display_name = ? WHERE id = ?").bind(*name, id).run();
  }
  struct Column {
    const char* field;
    const char* sql;
    size_t max;
  };
  for (const auto& c : {Column{"bio", "UPDATE users SET bio = ? WHERE id = ?", 2000},
                        Column{"jobTitle", "UPDATE users SET job_title = ? WHERE id = ?", 200},
                        Column{"company", "UPDATE users SET company = ? WHERE id = ?", 200},
                        Column{"avatarColor", "UPDATE users SET avatar_color = ? WHERE id = ?", 64}}) {
    if (auto v = f.nullableText(c.field, c.max)) db->prepare(c.sql).bind(blankToNull(*v), id).run();
  }
  if (auto* s = f.object("settings")) {
    checkSettings(*s);
    auto& st = db->prepare("SELECT settings FROM users WHERE id = ?");
    st.bind(id);
    st.step();
    // Parsing with exceptions off turns stored text that isn't JSON into a discarded value. The
    // next line replaces that value with an empty object, as it does any non-object.
    auto stored = nlohmann::json::parse(st.view(0), nullptr, false);
    st.reset();
    if (!stored.is_object()) stored = nlohmann::json::object();
    // Merges at the top level only: a null member deletes its key and any other value replaces it
    // whole. For example, stored {"theme":"dark","workflow":"x"} merged with
    // {"theme":null,"reduceMotion":true} becomes {"workflow":"x","reduceMotion":true}.
    for (auto& [k, v] : s->items()) {
      if (v.is_null()) stored.erase(k);
      else stored[k] = v;
    }
    db->prepare("UPDATE users SET settings = ? WHERE id = ?").bind(stored.dump(), id).run();
  }
  tx.commit();
  sendMe(ctx, *db);
}

void onboard(Context& ctx) {
  auto f = ctx.fields();
  // The username is trimmed and lowercased before validation and lookup, so "  Alice " and "alice"
  // compete for the same name.
  auto username = lowerAscii(trimJs(f.requireText("username", 100)));
  if (!isValidUsername(username)) badRequest("Usernames are 3–20 characters: a–z, 0–9 and “_”.");
  auto displayName = trimJs(f.requireText("displayName", 120));
  if (displayName.empty()) badRequest("Please enter a display name.");
  auto bio = f.nullableText("bio", 2000);
  auto color = f.nullableText("avatarColor", 64);
  // Only an explicit true passes; a missing or false field is refused.
  if (f.boolean("tosAccepted") != true) badRequest("Please accept the Terms of Service and Privacy Policy.");
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto holder = memberByUsername(*db, username);
  // A member re-submitting the username they already hold is not a conflict.
  if (holder && *holder != ctx.me().id) throw HttpError(409, "That username is taken.");
  // COALESCE keeps the stored avatar colour when none or a blank one is sent. An absent or blank
  // bio, by contrast, is written as null.
  db->prepare(
        "UPDATE users SET username = ?, display_name = ?, bio = ?, avatar_color = COALESCE(?, avatar_color), "
        "onboarded = 1, tos_accepted_at = ? WHERE id = ?")
      .bind(username, displayName, bio ? blankToNull(*bio) : std::nullopt, color ? blankToNull(*color) : std::nullopt,
            nowIso(), ctx.me().id)
      .run();
  tx.commit();
  sendMe(ctx, *db);
}

void checkUsername(Context& ctx) {
  // A missing query parameter becomes an empty name, which is invalid. No database lease is then
  // taken and available stays false.
  auto raw = ctx.query("username").value_or("");
  auto username = lowerAscii(trimJs(raw));
  bool valid = isValidUsername(username);
  bool available = false;
  if (valid) {
    auto db = ctx.app.db.lease();
    auto holder = memberByUsername(*db, username);
    available = !holder || *holder == ctx.me().id;
  }
  ctx.send({{"valid", valid}, {"available", available}});
}

void setAvatar(Context& ctx) {
  // The new picture is stored before the row changes. The old object is released only when its key
  // differs, so re-setting the same key never releases the picture just saved.
  auto key = storePicture(ctx, "avatars");
  auto db = ctx.app.db.lease();
  auto& st = db->prepare("SELECT avatar_key FROM users WHERE id = ?");
  st.bind(ctx.me().id);
  st.step();
  auto old = st.optText(0);
  st.reset();
  db->prepare("UPDATE users SET avatar_key = ? WHERE id = ?").bind(key, ctx.me().id).run();
  if (old && *old != key) releaseObjects(ctx.app, *db, {*old});
  sendMe(ctx, *db);
}

void removeAvatar(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto& st = db->prepare("SELECT avatar_key FROM users WHERE id = ?");
  st.bind(ctx.me().id);
  st.step();
  auto old = st.optText(0);
  st.reset();
  db->prepare("UPDATE users SET avatar_key = NULL WHERE id = ?").bind(ctx.me().id).run();
  // With no stored avatar there is nothing to release, but the column is still set to null.
  if (old) releaseObjects(ctx.app, *db, {*old});
  sendMe(ctx, *db);
}

}  // namespace

void registerAccountRoutes(Router& r) {
  // A key that is missing or no longer accepted answers {"user": null}: the connect screen
  // reads that as "reconnect", where an error would read as "no connection".
  r.get("/api/me", [](Context& ctx) {
    // This route opts out of the router's authentication (auth = false) and authenticates here
    // instead, so a failure can answer with a null user rather than an error.
    ctx.member = authenticate(ctx.app, ctx.req);
    if (!ctx.member) return ctx.send({{"user", nullptr}});
    auto db = ctx.app.db.lease();
    sendMe(ctx, *db);
  }, {.auth = false});
  r.patch("/api/me", updateProfile);
  r.post("/api/auth/onboarding", onboard);
  r.get("/api/auth/onboarding", checkUsername);
  r.post("/api/me/avatar", setAvatar, {.multipart = true});
  r.del("/api/me/avatar", removeAvatar);
  r.get("/api/features", [](Context& ctx) { ctx.send({{"features", featureSwitches(ctx.app.config)}}); });
}

}  // namespace vaelo::server
