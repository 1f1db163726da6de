// The few web pages the service owns, and the update downloads (--downloads DIR).
#include "api/media_types.hpp"
#include "api/members.hpp"
#include "api/routes.hpp"
#include "http/error.hpp"
#include "storage/objects.hpp"
#include "util/util.hpp"

#include <build_settings.h>

#include <fstream>
#include <sstream>

namespace vaelo::server {

namespace {

// Wraps `body` in a full HTML document with one inline style block. Only `title` is escaped here,
// so any value a caller puts into `body` must be escaped first, as mintFromPage does with the key.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width,initial-scale=1\"><title>" +
         htmlEscape(title) +
         " · vaelo</title><style>body{font:15px/1.5 system-ui,sans-serif;background:#111114;color:#e8e6e3;"
         "margin:0;display:flex;justify-content:center}main{max-width:560px;padding:48px 24px}h1{font-size:22px}"
         "a{color:#c9b6ff}code,input{font:13px ui-monospace,monospace}input{width:100%;padding:10px;"
         "background:#1c1c21;color:#fff;border:1px solid #333;border-radius:8px;box-sizing:border-box}"
         "button{padding:10px 16px;border-radius:8px;border:0;background:#e8e6e3;color:#111;font-weight:600;"
         "cursor:pointer}.muted{color:#9a978f}</style></head><body><main>" +
         body + "</main></body></html>";
}

void sendPage(Context& ctx, const std::string& title, const std::string& body, int status = 200) {
  // These headers go on every page: no scripts or outside resources, only inline styles, forms
  // posting back to this origin, no framing, and no caching. The last one matters for the page
  // that shows a freshly minted key.
  ctx.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  ctx.res.set_header("X-Frame-Options", "DENY");
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.sendText(page(title, body), "text/html; charset=utf-8", status);
}

bool isLoopbackPeer(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1" || addr.rfind("127.", 0) == 0;
}

// Strips the port and IPv6 brackets from a Host value before comparing it. "[::1]:8080" becomes
// "::1" and "localhost:8080" becomes "localhost". An opening bracket with no closing one yields ""
// and is refused.
bool isLoopbackHost(const std::string& host) {
  auto name = host;
  if (!name.empty() && name.front() == '[') {
    auto close = name.find(']');
    name = close == std::string::npos ? "" : name.substr(1, close - 1);
  } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
    name = name.substr(0, colon);
  }
  return name == "localhost" || name == "127.0.0.1" || name == "::1";
}

// The key page hands out credentials, so it only answers the machine it runs on, and only
// while the server itself listens on loopback alone.
void requireLocal(Context& ctx) {
  // All three must hold: the server listens on loopback alone, the connection comes from a
  // loopback address, and the Host header names a loopback host. The Host check refuses requests
  // that reach the socket under any other name.
  if (!ctx.app.loopbackOnly() || !isLoopbackPeer(ctx.req.remote_addr) ||
      !isLoopbackHost(ctx.req.get_header_value("Host")))
    throw HttpError(403, "This page is only available on the machine that runs the server.");
}

// Only the demo member's keys are handed out here: any process on the machine can load this
// page, so it must not sign anyone in as a real member. Real members get their key from
// `add-member`, which only the owner of the data folder can run.
std::optional<int64_t> demoMember(Connection& db) { return memberByUsername(db, "demo"); }

void desktopSettings(Context& ctx) {
  requireLocal(ctx);
  auto db = ctx.app.db.lease();
  std::string body = "<p class=\"muted\">Settings · Desktop</p><h1>Desktop app</h1>";
  // With no demo member, the page only explains how to get a key and offers no form.
  if (!demoMember(*db)) {
    body += "<p>This page makes keys for the demo member only, and there is none. To connect as a member of "
            "this server, run <code>vaelo-server add-member NAME</code> in the folder it serves from: it prints the "
            "new member’s key. Or run <code>vaelo-server demo</code> to add the demo member.</p>";
    return sendPage(ctx, "Desktop", body);
  }
  // The form posts to /settings, which registerPageRoutes sends to mintFromPage.
  body += "<p>Sign the vaelo desktop app into the <strong>demo</strong> account with a key. Generate one here, then "
          "paste it on the app’s “Connect this app” screen.</p><form method=\"post\" "
          "action=\"/settings?section=desktop\"><button type=\"submit\">Generate desktop key</button></form>"
          "<p class=\"muted\">A member of your own gets a key from <code>vaelo-server add-member NAME</code>.</p>";
  sendPage(ctx, "Desktop", body);
}

void mintFromPage(Context& ctx) {
  requireLocal(ctx);
  // Same-origin only: a page elsewhere must not be able to make this browser mint a key.
  // The page's own origin is the one it was opened on (a loopback name, checked above).
  auto origin = ctx.req.get_header_value("Origin");
  auto expected = "http://" + ctx.req.get_header_value("Host");
  if (origin.empty() || origin != expected) throw HttpError(403, "Keys are only made from this page itself.");
  auto fetchSite = ctx.req.get_header_value("Sec-Fetch-Site");
  // Sec-Fetch-Site is checked only when the browser sends it, and then any value other than
  // "same-origin" is refused.
  if (!fetchSite.empty() && fetchSite != "same-origin") throw HttpError(403, "Keys are only made from this page itself.");
  auto db = ctx.app.db.lease();
  auto memberId = demoMember(*db);
  if (!memberId)
    throw HttpError(404, "There is no demo member. Run vaelo-server add-member NAME for a member’s key.");
  // The secret appears only in this response. It is HTML-escaped before it is placed inside the
  // value attribute.
  auto key = mintKey(*db, *memberId, "Desktop app");
  std::string body =
      "<p class=\"muted\">Settings · Desktop</p><h1>Your desktop key</h1><p>Copy it now, it won’t be shown "
      "again.</p><input readonly value=\"" +
      htmlEscape(key.secret) +
      "\" onfocus=\"this.select()\"><ol><li>Open the vaelo desktop app</li><li>Paste this key on the “Connect this "
      "app” screen</li><li>Click Connect</li></ol>";
  sendPage(ctx, "Desktop key", body);
}

void downloads(Context& ctx) {
  // Downloads are off unless a downloads folder is configured.
  if (!ctx.app.config.downloadsDir) throw HttpError(404, "No downloads are published here.");
  const auto& name = ctx.param("file");
  // The requested name must pass the object store's key check before it is joined to the folder
  // path.
  if (!ObjectStore::isValidKey(name)) throw HttpError(404, "Not found.");
  auto path = *ctx.app.config.downloadsDir / name;
  std::error_code ec;
  // Only regular files are served, so directories and names that don't exist both give 404. A
  // filesystem error is captured in `ec` and also ends in 404.
  if (!std::filesystem::is_regular_file(path, ec)) throw HttpError(404, "Not found.");
  // The whole file is read into memory before it is sent.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  ctx.res.set_header("Cache-Control", "no-cache");
  auto ext = ObjectStore::extensionOf(name);
  // ".gz" is mapped to application/gzip here. Every other extension goes through contentTypeFor.
  auto type = ext == "gz" ? std::string("application/gzip") : contentTypeFor(ext);
  ctx.sendText(ss.str(), type);
}

}  // namespace

// Every route here is registered without member auth. The two key routes rely on requireLocal
// instead, and the rest serve static text.
void registerPageRoutes(Router& r) {
  r.get("/settings", desktopSettings, {.auth = false});
  r.post("/settings", mintFromPage, {.auth = false});
  r.get("/library", [](Context& ctx) {
    sendPage(ctx, "Library",
             "<h1>Your library lives in the desktop app</h1><p>Open vaelo desktop to browse, play and organise your "
             "catalog. This local service keeps the data the app shows.</p>");
  }, {.auth = false});
  r.get("/legal/terms", [](Context& ctx) {
    sendPage(ctx, "Terms of Service",
             "<h1>Terms of Service</h1><p>This is the local edition of the vaelo service, running on your own "
             "machine. You keep every right to the music you upload; only upload music you own or have the rights "
             "to. Nothing you store here leaves this machine.</p>");
  }, {.auth = false});
  r.get("/legal/privacy", [](Context& ctx) {
    sendPage(ctx, "Privacy Policy",
             "<h1>Privacy Policy</h1><p>The local edition stores your profile, catalogue and files in its data "
             "folder on this machine and sends them nowhere. Connection keys are stored only as hashes.</p>");
  }, {.auth = false});
  // Whatever {*file} captures still has to pass the key check inside downloads before any file is
  // touched.
  r.get("/downloads/{*file}", downloads, {.auth = false});
}

}  // namespace vaelo::server
