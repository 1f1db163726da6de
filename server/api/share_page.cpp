// The share landing page "/s/<slug>": what a link's holder sees in a browser. It asks for the
// password first when there is one, admits at most the link's number of people (each browser
// is one person, known by a cookie), counts opens and plays, and serves audio only through
// addresses that check all of that again.
#include "api/routes.hpp"
#include "api/shares.hpp"
#include "api/tagged_download.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// The visitor cookie's Path is /s/, so the browser sends it on the page and on every audio,
// download and play address beneath it.
constexpr const char* kVisitorCookie = "vaelo_visitor";

// Splits the header on ';', strips leading spaces and returns the value of the first pair whose
// name matches exactly, without unquoting or decoding. A missing name gives "". Example: "a=1;
// vaelo_visitor=xyz" with name vaelo_visitor gives "xyz".
std::string cookie(const httplib::Request& req, const std::string& name) {
  auto header = req.get_header_value("Cookie");
  size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    auto part = header.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    auto eq = part.find('=');
    if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

// Redirects carry no body; an empty streamed body would make the connection fail.
void redirect(Context& ctx, int status, const std::string& location) {
  ctx.res.status = status;
  ctx.res.set_header("Location", location);
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.res.set_content("", "text/plain");
}

// Accepts 16 to 64 characters, each a letter, digit, '-' or '_'. Anything else, including an empty
// value, counts as no visitor id.
bool plainToken(const std::string& v) {
  if (v.size() < 16 || v.size() > 64) return false;
  for (char c : v)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || (c >= 'A' && c <= 'Z')))
      return false;
  return true;
}

// The browser's visitor id, made on its first visit.
std::string visitorOf(Context& ctx) {
  // A missing or malformed cookie is replaced by a new token, sent back for a year (31536000
  // seconds).
  auto v = cookie(ctx.req, kVisitorCookie);
  if (plainToken(v)) return v;
  v = randomToken(24);
  ctx.res.set_header("Set-Cookie", std::string(kVisitorCookie) + "=" + v +
                                       "; Path=/s/; Max-Age=31536000; HttpOnly; SameSite=Lax");
  return v;
}

std::string unlockCookieName(const ShareRecord& s) { return "vaelo_unlock_" + s.slug; }
// The unlock token is a signature over the slug and the visitor id. A cookie copied into a browser
// with another visitor id fails the check.
std::string unlockToken(Context& ctx, const ShareRecord& s, const std::string& visitor) {
  return ctx.app.presigner.signature("share-unlock", s.slug, 0, visitor);
}
// A share without a password is always unlocked. Otherwise the cookie must match the expected
// signature, compared in constant time.
bool unlocked(Context& ctx, const ShareRecord& s, const std::string& visitor) {
  if (!s.passwordHash) return true;
  return constantTimeEquals(cookie(ctx.req, unlockCookieName(s)), unlockToken(ctx, s, visitor));
}

// The five colours the page's stylesheet is built from.
struct Look {
  std::string background, surface, text, muted, accent;
};

// The surface defaults to midnight, and an unknown surface name keeps the midnight palette. A
// string accent in the theme overrides the palette's accent. Example:
// {"surface":"paper","accent":"#ff0000"} gives the paper colours with a red accent.
Look lookOf(const ShareRecord& s) {
  auto surface = s.theme.is_object() ? s.theme.value("surface", "midnight") : "midnight";
  Look look{"#0a0a0c", "#16161a", "#ecebe8", "#9a978f", "#c9b6ff"};
  if (surface == "graphite") look = {"#17171a", "#222227", "#ecebe8", "#9a978f", "#c9b6ff"};
  if (surface == "paper") look = {"#f6f5f2", "#ffffff", "#1b1a18", "#6b6760", "#4f46e5"};
  if (surface == "sky") look = {"#0b1220", "#131c2e", "#e6ecf5", "#8d9bb3", "#7dd3fc"};
  if (s.theme.is_object() && s.theme.contains("accent") && s.theme["accent"].is_string()) look.accent = s.theme["accent"];
  return look;
}

// body is inserted as given, so callers escape their own text; only the title is escaped here. The
// policy allows scripts only when a nonce is passed, and then only the script carrying that nonce.
void sendSharePage(Context& ctx, const Look& look, const std::string& title, const std::string& body,
                   const std::string& nonce = "", int status = 200) {
  auto csp = std::string("default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; media-src 'self'; "
                         "connect-src 'self'; form-action 'self'; frame-ancestors 'none'");
  if (!nonce.empty()) csp += "; script-src 'nonce-" + nonce + "'";
  ctx.res.set_header("Content-Security-Policy", csp);
  ctx.res.set_header("X-Frame-Options", "DENY");
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.res.set_header("Referrer-Policy", "no-referrer");
  std::string html =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><meta name=\"robots\" content=\"noindex\"><title>" +
      htmlEscape(title) + " · vaelo</title><style>body{font:15px/1.5 system-ui,sans-serif;margin:0;background:" +
      look.background + ";color:" + look.text +
      ";display:flex;justify-content:center}main{width:100%;max-width:640px;padding:40px 20px}"
      "h1{font-size:24px;margin:4px 0 2px}.muted{color:" +
      look.muted + "}.eyebrow{text-transform:uppercase;letter-spacing:.08em;font-size:11px;color:" + look.accent +
      "}.card{background:" + look.surface +
      ";border-radius:12px;padding:14px 16px;margin:12px 0}.cover{width:96px;height:96px;border-radius:10px;"
      "object-fit:cover}.row{display:flex;gap:16px;align-items:center}audio{width:100%;margin-top:8px}"
      "a{color:" + look.accent + "}button{padding:10px 16px;border:0;border-radius:8px;background:" + look.accent +
      ";color:#111;font-weight:600;cursor:pointer}input{padding:10px;border-radius:8px;border:1px solid " +
      look.muted + ";background:transparent;color:inherit;width:100%;box-sizing:border-box;margin:8px 0}"
      "dl{display:grid;grid-template-columns:auto 1fr;gap:2px 12px;margin:0}dt{color:" + look.muted +
      "}pre{white-space:pre-wrap;font:inherit;margin:0}</style></head><body><main>" +
      body + "</main></body></html>";
  ctx.sendText(std::move(html), "text/html; charset=utf-8", status);
}

// Uses the fixed default palette, because refusals can happen before there is a share whose theme
// could be read.
void refuse(Context& ctx, int status, const std::string& heading, const std::string& line) {
  sendSharePage(ctx, Look{"#0a0a0c", "#16161a", "#ecebe8", "#9a978f", "#c9b6ff"}, heading,
                "<p class=\"eyebrow\">vaelo</p><h1>" + htmlEscape(heading) + "</h1><p class=\"muted\">" +
                    htmlEscape(line) + "</p>",
                "", status);
}

// The share behind the page, when it may be shown at all; otherwise answers and returns none.
std::optional<ShareRecord> pageShare(Context& ctx) {
  // The checks run in order: an unknown slug, a member share or an attachment gives 404; a revoked
  // or expired link gives 410; a target that no longer exists gives 404.
  auto db = ctx.app.db.lease();
  auto s = findShareBySlug(*db, ctx.param("slug"));
  // Shares to a member and vaelo attachments open in the app for their people, not here.
  if (!s || s->recipientId || s->kind == "attachment") {
    refuse(ctx, 404, "This link doesn’t exist", "Check the address, or ask the sender for a new link.");
    return std::nullopt;
  }
  if (s->revoked()) {
    refuse(ctx, 410, "This link was revoked", "The sender has turned this link off.");
    return std::nullopt;
  }
  if (s->expired()) {
    refuse(ctx, 410, "This link has expired", "Ask the sender for a fresh link.");
    return std::nullopt;
  }
  if (!shareTargetRow(*db, *s)) {
    refuse(ctx, 404, "Nothing to play here", "What was shared here no longer exists.");
    return std::nullopt;
  }
  return s;
}

// A wrong password answers 401 with a note under the field; the first showing answers 200.
void passwordPage(Context& ctx, const ShareRecord& s, bool wrong) {
  std::string body = "<p class=\"eyebrow\">Protected link</p><h1>Enter the password</h1>"
                     "<p class=\"muted\">The sender protected this link with a password.</p>"
                     "<form method=\"post\" action=\"/s/" + htmlEscape(s.slug) +
                     "\"><input type=\"password\" name=\"password\" autofocus placeholder=\"Password\" "
                     "autocomplete=\"off\">" +
                     (wrong ? "<p>That password isn’t right.</p>" : "") + "<button type=\"submit\">Open</button></form>";
  sendSharePage(ctx, lookOf(s), "Protected link", body, "", wrong ? 401 : 200);
}

// Negative values become 0 and fractions are cut off. Example: 3725.9 gives "1:02:05" and 125
// gives "2:05".
std::string formatDuration(double seconds) {
  auto total = static_cast<int64_t>(seconds < 0 ? 0 : seconds);
  char buf[32];
  if (total >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(total / 60), static_cast<long long>(total % 60));
  return buf;
}

// Adds only the sections the share's scope switches on, each only when its column holds the
// expected JSON shape. A null column or unparseable text fails the is_array or is_object test, so
// that section is left out. A missing track gives "".
std::string includedDetails(Connection& db, const ShareRecord& s, int64_t trackRow) {
  auto& st = db.prepare("SELECT credits, release_info, splits, clearance FROM tracks WHERE id = ?");
  st.bind(trackRow);
  if (!st.step()) return "";
  auto parse = [&](int col) { return st.isNull(col) ? nlohmann::json() : nlohmann::json::parse(st.view(col), nullptr, false); };
  auto credits = parse(0), release = parse(1), splits = parse(2), clearance = parse(3);
  st.reset();
  auto on = [&](const char* k) { return s.scope.value(k, false) == true; };
  std::string out;
  auto text = [](const nlohmann::json& j, const char* k) {
    return j.is_object() && j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
  };
  if (on("credits") && credits.is_array() && !credits.empty()) {
    out += "<p class=\"eyebrow\">Credits</p><dl>";
    for (auto& c : credits) out += "<dt>" + htmlEscape(text(c, "role")) + "</dt><dd>" + htmlEscape(text(c, "name")) + "</dd>";
    out += "</dl>";
  }
  if (on("releaseInfo") && release.is_object() && !release.empty()) {
    out += "<p class=\"eyebrow\">Release details</p><dl>";
    for (auto& [k, v] : release.items())
      if (v.is_string()) out += "<dt>" + htmlEscape(k) + "</dt><dd>" + htmlEscape(v.get<std::string>()) + "</dd>";
    out += "</dl>";
  }
  if (on("splits") && splits.is_array() && !splits.empty()) {
    out += "<p class=\"eyebrow\">Splits</p><dl>";
    for (auto& sp : splits) {
      // A split without a numeric pct is shown as "0%".
      std::string pct = sp.contains("pct") && sp["pct"].is_number() ? sp["pct"].dump() : "0";
      out += "<dt>" + htmlEscape(text(sp, "side")) + "</dt><dd>" + htmlEscape(text(sp, "name")) + " · " +
             htmlEscape(pct) + "%</dd>";
    }
    out += "</dl>";
  }
  if (on("clearance") && clearance.is_object()) {
    out += "<p class=\"eyebrow\">Clearance</p><dl><dt>status</dt><dd>" + htmlEscape(text(clearance, "status")) + "</dd>";
    // masterControl and pubControl appear only when they are non-empty strings; status is always
    // shown.
    for (const char* k : {"masterControl", "pubControl"})
      if (!text(clearance, k).empty()) out += "<dt>" + std::string(k) + "</dt><dd>" + htmlEscape(text(clearance, k)) + "</dd>";
    out += "</dl>";
  }
  if (on("lyrics")) {
    auto& ly = db.prepare("SELECT content FROM lyrics WHERE track_id = ?");
    ly.bind(trackRow);
    if (ly.step() && !ly.view(0).empty())
      out += "<p class=\"eyebrow\">Lyrics</p><pre>" + htmlEscape(ly.view(0)) + "</pre>";
    ly.reset();
  }
  return out;
}

// Runs the share checks, then the password, then admission and the open count, and renders only
// after all three pass.
void showShare(Context& ctx) {
  auto share = pageShare(ctx);
  if (!share) return;
  auto& s = *share;
  // Taken before the unlock check, because the unlock token is bound to this visitor id.
  auto visitor = visitorOf(ctx);
  if (!unlocked(ctx, s, visitor)) return passwordPage(ctx, s, false);
  auto db = ctx.app.db.lease();
  {
    Transaction tx(*db);
    if (!admitVisitor(*db, s, visitor)) {
      // The refusal path commits as well, so whatever admitVisitor wrote is kept, not rolled back.
      tx.commit();
      return refuse(ctx, 403, s.kind == "forward" ? "This link is locked" : "This link is full",
                    s.kind == "forward" ? "It was made for one listener, who has already opened it."
                                        : "It has reached the number of people the sender allowed.");
    }
    // The open is counted only for admitted visitors, in the same transaction as their admission.
    countOpen(*db, s);
    tx.commit();
  }
  auto look = lookOf(s);
  auto sender = actorName(s.ownerId, *db);
  std::string title, coverHtml;
  {
    auto& st = db->prepare(s.targetType == "track" ? "SELECT title, artwork_key FROM tracks WHERE uid = ?"
                                                   : "SELECT name, artwork_key FROM vaelos WHERE uid = ?");
    st.bind(s.targetUid);
    st.step();
    title = st.text(0);
    if (!st.isNull(1))
      coverHtml = "<img class=\"cover\" alt=\"\" src=\"" + htmlEscape(mediaUrl(ctx.app, "", st.view(1))) + "\">";
    st.reset();
  }
  std::string base = "/s/" + s.slug;
  std::string body = "<div class=\"row\">" + coverHtml + "<div><p class=\"eyebrow\">" +
                     (s.targetType == "track" ? "Track" : "Vaelo") + " · shared by " + htmlEscape(sender) +
                     "</p><h1>" + htmlEscape(title) + "</h1><p class=\"muted\">" +
                     (s.canDownload() ? "Download allowed" : "Stream only") +
                     (s.expiresAt ? " · expires " + s.expiresAt->substr(0, 10) : std::string()) + "</p></div></div>";
  if (s.watermark) body += "<p class=\"muted\">Watermarked · every copy is traced to its recipient.</p>";
  auto rows = shareTrackRows(*db, s);
  if (rows.empty()) body += "<p class=\"muted\">No tracks here yet.</p>";
  for (auto row : rows) {
    auto& st = db->prepare("SELECT uid, title, artist_name, duration_seconds, audio_key FROM tracks WHERE id = ?");
    st.bind(row);
    if (!st.step()) continue;
    auto uid = st.text(0);
    std::string card = "<section class=\"card\"><strong>" + htmlEscape(st.view(1)) + "</strong> <span class=\"muted\">" +
                       htmlEscape(st.view(2)) + " · " + formatDuration(st.real(3)) + "</span>";
    bool hasAudio = !st.isNull(4);
    st.reset();
    // Tracks with no audio key get no player and no download link.
    if (hasAudio) {
      card += "<audio controls preload=\"none\" data-track=\"" + htmlEscape(uid) + "\" src=\"" + base + "/audio/" +
              htmlEscape(uid) + "\"></audio>";
      if (s.canDownload()) card += "<p><a href=\"" + base + "/download/" + htmlEscape(uid) + "\">Download</a></p>";
    }
    card += includedDetails(*db, s, row) + "</section>";
    body += card;
  }
  body += "<p class=\"muted\">Shared with vaelo.</p>";
  // A fresh nonce for each response, matching the one sendSharePage puts into the policy.
  auto nonce = randomToken(22);
  // One play report per track and page view, sent when playback first starts.
  body += "<script nonce=\"" + nonce +
          "\">document.querySelectorAll('audio[data-track]').forEach(function(a){var sent=false;"
          "a.addEventListener('play',function(){if(sent)return;sent=true;fetch('" + base +
          "/play/'+encodeURIComponent(a.dataset.track),{method:'POST',credentials:'same-origin'});});});</script>";
  sendSharePage(ctx, look, title, body, nonce);
}

// Handles the password form. The route streams, so the body is read here, capped at 4096 bytes,
// and parsed as URL-encoded fields.
void unlockShare(Context& ctx) {
  auto share = pageShare(ctx);
  if (!share) return;
  std::string raw;
  bool tooLarge = false;
  ctx.reader()([&](const char* data, size_t length) {
    if (raw.size() + length > 4096) {
      tooLarge = true;
      return false;
    }
    raw.append(data, length);
    return true;
  });
  if (tooLarge) throw HttpError(413, "The form is too large.");
  httplib::Params params;
  httplib::detail::parse_query_text(raw, params);
  auto it = params.find("password");
  // Guesses are slowed per browser (its cookie, or its address for one that keeps none), and
  // per address and link besides, since a cookie costs a guesser nothing.
  auto known = cookie(ctx.req, kVisitorCookie);
  // Read before visitorOf runs: a newly issued id would make every cookieless try look like a new
  // browser, so those are keyed by address instead.
  auto guesser = plainToken(known) ? known : "ip:" + ctx.clientAddress();
  auto visitor = visitorOf(ctx);
  // A link with no password has nothing to unlock and is sent back to the page.
  if (!share->passwordHash) return redirect(ctx, 303, "/s/" + share->slug);
  try {
    checkSharePassword(ctx.app.sharePasswords, *share, guesser, ctx.clientAddress(), it == params.end() ? std::string() : it->second);
  } catch (const domain::Error& e) {
    // Any refusal other than too many tries is shown as a wrong password.
    if (e.kind() != domain::ErrorKind::TooManyTries) return passwordPage(ctx, *share, true);
    if (auto wait = e.retryAfter()) ctx.res.set_header("Retry-After", std::to_string(*wait));
    return refuse(ctx, 429, "Too many tries", e.what());
  }
  // The unlock cookie lasts 24 hours and is scoped to this slug's path. The 303 makes the browser
  // load the page again with GET.
  ctx.res.set_header("Set-Cookie", unlockCookieName(*share) + "=" + unlockToken(ctx, *share, visitor) + "; Path=/s/" +
                                       share->slug + "; Max-Age=86400; HttpOnly; SameSite=Lax");
  redirect(ctx, 303, "/s/" + share->slug);
}

// A track of the share for a visitor who has opened the page (and unlocked it).
std::optional<std::pair<ShareRecord, int64_t>> visitorTrack(Context& ctx) {
  // Repeats the page's checks without issuing a new cookie. The visitor id must be well formed,
  // unlocked and already have a share_visitors row, and the track uid must be one of the share's
  // rows. Every failure except the lock is an indistinguishable 404.
  auto db = ctx.app.db.lease();
  auto s = findShareBySlug(*db, ctx.param("slug"));
  if (!s || s->recipientId || s->kind == "attachment" || !s->live()) throw HttpError(404, "Not found.");
  auto visitor = cookie(ctx.req, kVisitorCookie);
  if (!plainToken(visitor) || !unlocked(ctx, *s, visitor)) throw HttpError(403, "Open the share page first.");
  bool admitted = db->exists("SELECT 1 FROM share_visitors WHERE share_id = ? AND visitor = ?", s->id, visitor);
  if (!admitted) throw HttpError(403, "Open the share page first.");
  auto row = db->queryOne<int64_t>("SELECT id FROM tracks WHERE uid = ?", ctx.param("trackId"));
  if (!row) throw HttpError(404, "Not found.");
  for (auto r : shareTrackRows(*db, *s))
    if (r == *row) return std::make_pair(*s, *row);
  throw HttpError(404, "Not found.");
}

// Redirects to a signed media address for the track's audio. The address's lifetime is capped at
// the share's expiry when it has one.
void redirectToAudio(Context& ctx, const ShareRecord& s, int64_t row, bool download) {
  auto db = ctx.app.db.lease();
  auto& st = db->prepare("SELECT audio_key, title, file_format, uid FROM tracks WHERE id = ?");
  st.bind(row);
  if (!st.step() || st.isNull(0)) throw HttpError(404, "Not found.");
  // The address ends with the share at the latest.
  std::optional<int64_t> notAfter;
  if (s.expiresAt) notAfter = unixFromIso(*s.expiresAt);
  auto url = ctx.app.presigner.mediaPath(st.view(0), downloadName(st.view(1), st.view(2)), notAfter);
  // Downloads add download=1 and tag parameters; credits and release details go in only when the
  // share's scope enables them.
  if (download) {
    auto part = [&](const char* name) { return s.scope.value(name, false) == true; };
    url += "&download=1" + tagQuery(ctx.app, st.view(0), {.trackUid = st.text(3), .credits = part("credits"),
                                                          .releaseInfo = part("releaseInfo"), .shareSlug = s.slug});
  }
  st.reset();
  redirect(ctx, 302, url);
}

}  // namespace

// None of these routes need a member key. Access comes from the visitor and unlock cookies checked
// in visitorTrack.
void registerSharePageRoutes(Router& r) {
  r.get("/s/{slug}", showShare, {.auth = false});
  r.post("/s/{slug}", unlockShare, {.auth = false, .stream = true});
  r.get("/s/{slug}/audio/{trackId}", [](Context& ctx) {
    auto found = visitorTrack(ctx);
    redirectToAudio(ctx, found->first, found->second, false);
  }, {.auth = false});
  r.get("/s/{slug}/download/{trackId}", [](Context& ctx) {
    auto found = visitorTrack(ctx);
    if (!found->first.canDownload()) throw HttpError(403, "This share is stream only.");
    {
      auto db = ctx.app.db.lease();
      // The download is counted before the redirect, whether or not the browser then fetches the
      // file.
      countDownload(*db, found->first, found->second);
    }
    redirectToAudio(ctx, found->first, found->second, true);
  }, {.auth = false});
  r.post("/s/{slug}/play/{trackId}", [](Context& ctx) {
    auto found = visitorTrack(ctx);
    auto db = ctx.app.db.lease();
    Transaction tx(*db);
    // A page play has no listener member. The page script sends it at most once per track and page
    // view.
    countPlay(*db, found->first, found->second, std::nullopt);
    tx.commit();
    ctx.ok();
  }, {.auth = false});
}

}  // namespace vaelo::server
