/*
 * Builds the program's one GTK window around a WebKit view. create() claims the application
 * identity and makes a per-identifier web data store, the command channel and page scripts, the
 * view with its handlers, and the window with its menu bar, then loads the address; the handlers
 * rely on what it made. Page messages are parsed against this run's token and dispatched to the
 * command router, whose replies are delivered only while the shared alive flag, cleared by the
 * destructor, holds. Window size, position and mode feed a state tracker that is written at most
 * 400 ms after a change and again on close.
 */
#include "platform/linux/main_window.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

#include "app/download_names.h"
#include "app/page_origin.h"
#include "app/page_scripts.h"
#include "app/permission_rule.h"
#include "app/storage_limits.h"
#include "commands/page_message.h"
#include "platform/linux/page_script.h"
#include "platform/linux/program_icon.h"

namespace vaelo::host::linux_platform {
namespace {

// Must match the "::vaeloHost" detail in the signal name connected in create(); changing one
// without the other stops page messages from reaching onMessage.
constexpr char kHandlerName[] = "vaeloHost";
// Names this window three ways: its key in the window-state file, its GTK widget name, and the
// window label given to parsePageMessage.
constexpr char kWindowLabel[] = "main";
// The mouse's back and forward buttons, as X and Wayland number them.
constexpr guint kMouseBack = 8;
constexpr guint kMouseForward = 9;

// ---- Application identity: how the system's media controls name the player.

// WebKit publishes the page's media session over MPRIS as
// "org.mpris.MediaPlayer2.<default GApplication's id>.Sandboxed.instance-<n>" with the application
// name as its Identity; a web process reads both when it starts, so they are set before
// the view exists. The application is never registered: it only carries the identifier.
GApplication* claimApplicationIdentity(const std::string& identifier, const std::string& name) {
  // Set before the validity check, so the name is published even when the identifier is rejected
  // and no GApplication is made.
  g_set_application_name(name.c_str());
  // g_application_new accepts only a valid identifier; with nullptr the destructor has nothing to
  // release.
  if (!g_application_id_is_valid(identifier.c_str())) return nullptr;
  GApplication* application = g_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  // The returned reference is kept in application_; the destructor clears the default only if it
  // is still this object, then drops the reference.
  g_application_set_default(application);
  return application;
}

// ---- Storage limits: room for an offline library.

std::uint64_t diskCapacity(const std::filesystem::path& folder) {
  struct statvfs disk {};
  // A failed statvfs gives a capacity of 0, which storageRatiosFor receives as it is.
  if (statvfs(folder.c_str(), &disk) != 0) return 0;
  // Total size, not free space: 1,000,000 blocks of 4096 bytes give 4,096,000,000 bytes.
  return static_cast<std::uint64_t>(disk.f_blocks) * disk.f_frsize;
}

// Per-identifier web data, so the desktop app and the calendar app never share storage;
// its limits are shares of the disk that holds it instead of WebKit's fixed 1 GiB.
WebKitWebsiteDataManager* createDataManager(const MainWindowConfig& config) {
  std::error_code ignored;
  // The folder is made first so statvfs measures the disk that will hold the data; a creation
  // error is ignored, and if the folder is still missing statvfs fails and the capacity is 0.
  std::filesystem::create_directories(config.webDataFolder, ignored);
  StorageRatios ratios = storageRatiosFor(diskCapacity(config.webDataFolder));
  // The caller owns the returned reference; create() drops it once the web context holds the
  // manager.
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", config.webDataFolder.c_str(), "base-cache-directory",
      config.webCacheFolder.c_str(), "origin-storage-ratio", ratios.origin, "total-storage-ratio", ratios.total,
      nullptr));
}

// ---- Website policies and media settings: sound without a click, the microphone.

// WebKit's default lets a page start only silent media on its own: a play() after an
// await (the offline store fetches before the first play) or from a media key would be
// refused.
WebKitWebsitePolicies* soundPolicies() {
  // create() releases this reference after the view is built with it.
  return webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
}

// navigator.storage (estimate, persist) is off by default in WebKitGTK; the offline store
// uses it to show how much room is left and to keep its tracks from being evicted.
void enableStorageManager(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // Features are matched by exact identifier; a feature list without these identifiers leaves the
  // settings unchanged.
  for (gsize i = 0, n = webkit_feature_list_get_length(features); i < n; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "StorageAPI" || id == "StorageAPIEstimate") webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

WebKitSettings* pageSettings(bool automation) {
  // Gesture-free playback here pairs with the autoplay policy from soundPolicies();
  // enable-mediasource turns on Media Source Extensions.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      // Voice notes record through getUserMedia, off by default.
      "enable-media-stream", TRUE, "enable-mediasource", TRUE, "media-playback-requires-user-gesture", FALSE,
      // WebDriver runs have no sound card: WebKit's generated microphone stands in.
      "enable-mock-capture-devices", automation ? TRUE : FALSE, nullptr);
  // Applied to the same object after construction, before create() hands it to the view.
  enableStorageManager(settings);
  // For developers: the page's console on standard output and the inspector in the
  // context menu.
  if (g_getenv("VAELO_WEB_CONSOLE")) {
    // Only the variable's presence is tested; any value, even an empty one, turns both on.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  }
  return settings;
}

// ---- Permissions: what a request asks for, in the terms of the permission rule.

PermissionKind kindOf(WebKitPermissionRequest* request) {
  // Tested display, then video, then audio, so a request for camera and microphone together is
  // classed Camera.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::Screen;
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::Camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::Microphone;
    // A user-media request matching none of the three falls to Other, like any unknown request
    // type below.
    return PermissionKind::Other;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceList;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::Clipboard;
  return PermissionKind::Other;
}

// ---- Downloads: into the user's download folder, never over an existing file.

std::filesystem::path userDownloadFolder() {
  // An unset XDG download folder reaches chooseDownloadFolder as nullopt, together with the home
  // folder.
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return chooseDownloadFolder(configured ? std::optional<std::filesystem::path>(configured) : std::nullopt,
                              g_get_home_dir());
}

// Object-data key holding the path claimed for a download, so forgetFailedDownload can remove that
// file.
constexpr char kReservedFileKey[] = "vaelo-reserved-file";

// Creating the file (O_EXCL) claims its name, also against a second download of the same
// name in flight or the calendar app saving at the same moment; WebKit then writes into it.
gboolean chooseDownloadDestination(WebKitDownload* download, const gchar* suggested, gpointer) {
  std::filesystem::path folder = userDownloadFolder();
  std::error_code ignored;
  // Errors are ignored here; a folder that still cannot be written shows up as the open() failure
  // below.
  std::filesystem::create_directories(folder, ignored);
  // A null suggestion is passed as an empty name.
  std::string name = safeDownloadName(suggested ? suggested : "");
  // Candidate numbers run from 0 to 9999; numberedDownloadName turns each into a name, and the
  // first one that can be created wins.
  for (unsigned n = 0; n < 10000; ++n) {
    std::filesystem::path candidate = folder / numberedDownloadName(name, n);
    // O_EXCL makes create-or-fail one step, so two claimants of one name cannot both succeed;
    // O_CLOEXEC keeps the descriptor out of launched processes; 0644 is further narrowed by the
    // umask.
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Only the name is held; the empty file stays for WebKit to fill.
      close(fd);
      // The copied path is freed with g_free when the download object goes away.
      g_object_set_data_full(G_OBJECT(download), kReservedFileKey, g_strdup(candidate.c_str()), g_free);
      // Without this WebKit fails a download whose destination already exists, which the file just
      // made now does.
      webkit_download_set_allow_overwrite(download, TRUE);  // the file is the one just made
      webkit_download_set_destination(download, candidate.c_str());
      // TRUE tells WebKit the destination is decided and stops other handlers.
      return TRUE;
    }
    // Any error other than a taken name, such as a missing permission, ends the search, since
    // another name would fail the same way.
    if (errno != EEXIST) break;
  }
  std::cerr << "vaelo: cannot save the download \"" << name << "\" in " << folder << "\n";
  // All names taken or an open error: the download is cancelled, and as no path was stored,
  // forgetFailedDownload deletes nothing.
  webkit_download_cancel(download);
  // TRUE here as well, so WebKit does not choose a destination of its own.
  return TRUE;
}

// A failed or cancelled download leaves no empty or partial file behind.
void forgetFailedDownload(WebKitDownload* download, GError*, gpointer) {
  // The whole claimed file goes, including whatever WebKit had already written; a download that
  // failed before a name was claimed has nothing to remove.
  if (auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedFileKey)))
    unlink(path);
}

void handleDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Connected per download with no user data: both handlers keep their state on the download
  // object.
  g_signal_connect(download, "decide-destination", G_CALLBACK(chooseDownloadDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(forgetFailedDownload), nullptr);
}

// The window shows the program's page only: a top-level answer that is a file to keep (an
// attachment, or a type the view cannot show) is saved, and the page stays.
bool keepResponseAsDownload(WebKitResponsePolicyDecision* decision) {
  // Only the main frame's main resource: subresources and frames inside the page are never turned
  // into downloads here.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  // A missing response or header set leaves the disposition null, so only the MIME test decides.
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  // Case-insensitive prefix test on the 10 letters of "attachment": "Attachment; filename=a.zip"
  // matches, "inline" does not.
  bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
  // A type the view cannot show is downloaded even without an attachment header.
  return attachment || !webkit_response_policy_decision_is_mime_type_supported(decision);
}

}  // namespace

MainWindow::MainWindow(MainWindowConfig config, const CommandRouter& router, UiDispatcher& ui, UrlOpener& opener)
    : config_(std::move(config)), router_(router), ui_(ui), opener_(opener) {
  // A fresh random token each run, used by the bridge script and checked by parsePageMessage; the
  // string is copied into token_ and the GLib copy freed.
  gchar* uuid = g_uuid_string_random();
  token_ = uuid;
  g_free(uuid);
}

// Clears alive_ first, so replies still in flight only release their references instead of
// answering for a window that is gone.
MainWindow::~MainWindow() {
  *alive_ = false;
  // A pending save timeout would otherwise call saveState on a destroyed object.
  if (saveTimer_) g_source_remove(saveTimer_);
  themeFollower_.reset();
  menuBar_.reset();  // cuts its items' signals while the items still exist
  // Destroying the window also destroys the view packed inside it, before the content manager and
  // web context it uses are released.
  if (window_) gtk_widget_destroy(window_);
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
  if (application_) {
    // Another object may have become the default meanwhile; only this one is unset.
    if (g_application_get_default() == application_) g_application_set_default(nullptr);
    g_object_unref(application_);
  }
  if (accelerators_) g_object_unref(accelerators_);
}

void MainWindow::runMenuItem(MenuItem item) {
  GtkWindow* w = GTK_WINDOW(window_);
  switch (item) {
    case MenuItem::About: showAboutDialog(w, config_.identity.name, config_.version); break;
    // Hide and Minimize both iconify the window.
    case MenuItem::Hide:
    case MenuItem::Minimize: gtk_window_iconify(w); break;
    // Both go through gtk_window_close, which emits delete-event, so Quit saves the state and ends
    // the loop just as the close button does.
    case MenuItem::Quit:
    case MenuItem::CloseWindow: gtk_window_close(w); break;
    case MenuItem::Undo: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuItem::Redo: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuItem::Cut: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuItem::Copy: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuItem::Paste: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuItem::SelectAll: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuItem::Back: webkit_web_view_go_back(view_); break;
    case MenuItem::Forward: webkit_web_view_go_forward(view_); break;
    case MenuItem::ToggleFullScreen: {
      // Before the window is realized there is no GdkWindow, and the toggle enters full screen.
      GdkWindow* gdk = gtk_widget_get_window(window_);
      if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(w);
      else
        gtk_window_fullscreen(w);
      break;
    }
    // Items with no action on this platform do nothing.
    case MenuItem::Services:
    case MenuItem::HideOthers:
    case MenuItem::ShowAll:
    case MenuItem::Separator: break;
  }
}

// Called from create() and on each change of the back-forward list, so Back and Forward are greyed
// exactly when the view cannot go that way.
void MainWindow::updateHistoryItems() {
  menuBar_->setSensitive(MenuItem::Back, webkit_web_view_can_go_back(view_));
  menuBar_->setSensitive(MenuItem::Forward, webkit_web_view_can_go_forward(view_));
}

gboolean MainWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  // Double and triple clicks arrive as separate event types and are ignored, so each physical
  // press navigates once.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == kMouseBack) {
    webkit_web_view_go_back(me->view_);
    // TRUE stops the press from reaching the page; other buttons return FALSE and pass on.
    return TRUE;
  }
  if (event->button == kMouseForward) {
    webkit_web_view_go_forward(me->view_);
    return TRUE;
  }
  return FALSE;
}

std::optional<std::string> MainWindow::create() {
  // A nullptr result is stored as it is; the window works without a GApplication.
  application_ = claimApplicationIdentity(config_.applicationIdentifier, config_.identity.name);
  WebKitWebsiteDataManager* data = createDataManager(config_);
  if (!data) return "cannot create the web data store in " + config_.webDataFolder.string();
  // The context takes its own reference to the data manager, so the local one is dropped.
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every download of the context, including those that decidePolicy turns into downloads, reaches
  // handleDownload.
  g_signal_connect(context_, "download-started", G_CALLBACK(handleDownload), nullptr);
  if (config_.automation) {
    // Automation stays off unless configured; onAutomationStarted then hands the session this
    // window's view.
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }

  content_ = webkit_user_content_manager_new();
  // Registered in the default script world with replies, so the page's postMessage gets an answer;
  // a failure ends create() before any view is made.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr))
    return "cannot register the host command channel";
  g_signal_connect(content_, "script-message-with-reply-received::vaeloHost", G_CALLBACK(onMessage), this);

  // The bridge (with this run's token) goes only into the program's pages; the handler
  // also checks the page's origin, port included. The link rule holds on every page.
  addPageScript(content_, pageBridgeScript(token_), ScriptPages::Program);
  // The link script runs on every page, the first-paint script only on the program's pages and
  // only when asked for.
  addPageScript(content_, kLinkClickScript, ScriptPages::Every);
  if (config_.reportFirstPaint) addPageScript(content_, kFirstPaintScript, ScriptPages::Program);

  WebKitWebsitePolicies* policies = soundPolicies();
  WebKitSettings* settings = pageSettings(config_.automation);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "website-policies", policies, "settings", settings,
                                       "is-controlled-by-automation", config_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to the policies and settings, so the local ones are released
  // even when creation failed.
  g_object_unref(policies);
  g_object_unref(settings);
  if (!view_) return "cannot create the web view";
  // Every handler gets this as user data, so the MainWindow must outlive the view; the destructor
  // destroys the window before anything else of WebKit.
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermissionRequest), this);
  g_signal_connect(view_, "query-permission-state", G_CALLBACK(onPermissionQuery), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return "cannot create the window";
  gtk_window_set_title(GTK_WINDOW(window_), config_.identity.name.c_str());
  setWindowIcon(GTK_WINDOW(window_));
  gtk_widget_set_name(window_, kWindowLabel);
  // Logical pixels; the minimum set by the hints below also bounds a restored size, as planRestore
  // receives it too.
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);

  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The menu bar's callback captures this, which is why the destructor resets it before the window
  // goes.
  menuBar_ = std::make_unique<MenuBar>(config_.identity.name, accelerators_,
                                       [this](MenuItem item) { runMenuItem(item); });
  gtk_box_pack_start(GTK_BOX(box), menuBar_->widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // The window is the program: closing it ends the main loop.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<MainWindow*>(self)->saveState();
                     gtk_main_quit();
                     return TRUE;
                   }),
                   this);

  // Sets the items for the empty history before any page has loaded.
  updateHistoryItems();
  g_signal_connect_swapped(webkit_web_view_get_back_forward_list(view_), "changed",
                           G_CALLBACK(+[](MainWindow* self) { self->updateHistoryItems(); }), this);
  // Made only after the context exists, from its cookie manager and the program origin.
  themeFollower_ = std::make_unique<ThemeFollower>(
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_)),
      config_.origin);

  // Must precede trackGeometry, whose handlers use tracker_ without a null check, and must set the
  // remembered size before the window is first shown.
  applyRememberedState();
  gtk_widget_show_all(window_);
  trackGeometry();
  // The page loads last, into a window already shown and sized.
  webkit_web_view_load_uri(view_, config_.address.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return std::nullopt;
}

void MainWindow::applyRememberedState() {
  WindowStates states = loadWindowStates(config_.windowStateFile);
  auto it = states.find(kWindowLabel);
  // Read before the window is shown; tracker sizes are kept in device pixels.
  int scale = gtk_widget_get_scale_factor(window_);
  WindowState initial;
  // Stored in device pixels: at scale 2 a default width W is recorded as 2W.
  initial.width = static_cast<std::uint32_t>(kWidth * scale);
  initial.height = static_cast<std::uint32_t>(kHeight * scale);
  // No remembered entry: the tracker starts from the default size and nothing else is changed.
  if (it == states.end()) {
    tracker_ = std::make_unique<WindowStateTracker>(initial);
    return;
  }
  // Monitor geometries in logical pixels, for planRestore to fit the saved window onto what is
  // connected now.
  std::vector<Rect> monitors;
  GdkDisplay* display = gtk_widget_get_display(window_);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    monitors.push_back({r.x, r.y, r.width, r.height});
  }
  RestorePlan plan = planRestore(it->second, scale, monitors, kMinWidth, kMinHeight);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_default_size(w, plan.width, plan.height);
  // Position only when the plan gives one; otherwise the window manager places the window.
  if (plan.position) gtk_window_move(w, plan.position->first, plan.position->second);
  gtk_window_set_decorated(w, plan.decorated);
  if (plan.maximized) gtk_window_maximize(w);
  if (plan.fullscreen) gtk_window_fullscreen(w);

  // The tracker starts from the remembered entry with the planned size back in device pixels (a
  // planned width of 800 at scale 2 becomes 1600) and visibility set, since create() shows the
  // window right after.
  WindowState start = it->second;
  start.width = static_cast<std::uint32_t>(plan.width * scale);
  start.height = static_cast<std::uint32_t>(plan.height * scale);
  start.visible = true;
  tracker_ = std::make_unique<WindowStateTracker>(start);
}

void MainWindow::trackGeometry() {
  // Each handler below updates the tracker and schedules a save only when the tracker reports a
  // change.
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(window_, "notify::decorated", G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer self) {
                     auto* me = static_cast<MainWindow*>(self);
                     if (me->tracker_->decorationChanged(gtk_window_get_decorated(GTK_WINDOW(o)))) me->scheduleSave();
                   }),
                   this);
  auto visibility = +[](GtkWidget* w, gpointer self) {
    auto* me = static_cast<MainWindow*>(self);
    if (me->tracker_->visibilityChanged(gtk_widget_get_visible(w))) me->scheduleSave();
  };
  // Connected after the default handler, which is where the visible flag changes, so
  // gtk_widget_get_visible reads the new value.
  g_signal_connect_after(window_, "show", G_CALLBACK(visibility), this);
  g_signal_connect_after(window_, "hide", G_CALLBACK(visibility), this);
}

gboolean MainWindow::onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  GtkWindow* w = GTK_WINDOW(widget);
  // Read on every event, so a window moved to a monitor with another scale is recorded in that
  // monitor's device pixels.
  int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w, &width, &height);
  gtk_window_get_position(w, &x, &y);
  bool changed = me->tracker_->resized(static_cast<std::uint32_t>(width * scale),
                                       static_cast<std::uint32_t>(height * scale));
  // moved() comes first in the expression so it always runs; with changed first, a resize would
  // skip recording the move.
  changed = me->tracker_->moved(x * scale, y * scale) || changed;
  if (changed) me->scheduleSave();
  // FALSE lets GTK go on handling the event.
  return FALSE;
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  // Both flags come from the new state, so leaving full screen into a maximized window is one call
  // to modeChanged.
  bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  bool fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  if (me->tracker_->modeChanged(maximized, fullscreen)) me->scheduleSave();
  return FALSE;
}

void MainWindow::scheduleSave() {
  // A save already scheduled absorbs this change: a burst of events is written once, 400 ms after
  // its first change.
  if (saveTimer_) return;
  saveTimer_ = g_timeout_add(
      400,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<MainWindow*>(self);
        // Cleared before saveState, so saveState does not try to remove the source that is
        // running; G_SOURCE_REMOVE then ends it.
        me->saveTimer_ = 0;
        me->saveState();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::saveState() {
  // Nothing to write before create() has made the tracker.
  if (!tracker_) return;
  // An explicit save cancels the pending timed one, which would write the same state again.
  if (saveTimer_) {
    g_source_remove(saveTimer_);
    saveTimer_ = 0;
  }
  // Other windows' entries (none today) are kept as they were.
  WindowStates states = loadWindowStates(config_.windowStateFile);
  // Read, replace this window's entry, write back; a write failure is only reported.
  states.insert_or_assign(kWindowLabel, tracker_->state());
  if (!saveWindowStates(config_.windowStateFile, states))
    std::cerr << "vaelo: cannot write " << config_.windowStateFile << "\n";
}

gboolean MainWindow::onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  static_cast<MainWindow*>(self)->handleMessage(value, reply);
  // TRUE claims the message; handleMessage answers it, at once or later through the router.
  return TRUE;
}

void MainWindow::handleMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text;
  // A non-string message leaves the text empty for parsePageMessage to judge.
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  const gchar* uri = webkit_web_view_get_uri(view_);
  // The current page address goes along with the token and label; a view without one passes an
  // empty string.
  auto parsed = parsePageMessage(text, {token_, kWindowLabel, uri ? uri : ""});
  if (auto* error = std::get_if<CommandError>(&parsed)) {
    // Parse errors reject the page's promise right away; nothing reaches the router.
    webkit_script_message_reply_return_error_message(reply, error->message.c_str());
    return;
  }
  CommandCall call = std::move(std::get<CommandCall>(parsed));

  // The reply and the JS context get an extra reference each, since the router may answer later
  // and from another thread; deliver releases both.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  UiDispatcher* ui = &ui_;
  // The shared flag outlives this object, so deliver can still check it after the destructor ran.
  std::shared_ptr<bool> alive = alive_;
  Reply answer = [ui, reply, context, alive](CommandResult result) {
    auto deliver = [reply, context, alive, result = std::move(result)]() {
      // When the window is gone only the references are released.
      if (*alive) {
        if (const auto* json = std::get_if<nlohmann::json>(&result)) {
          // Compact JSON; invalid UTF-8 in strings is replaced rather than throwing, so every
          // result can be sent as text.
          std::string text = json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          JSCValue* v = jsc_value_new_string(context, text.c_str());
          webkit_script_message_reply_return_value(reply, v);
          g_object_unref(v);
        } else {
          webkit_script_message_reply_return_error_message(reply, std::get<CommandError>(result).message.c_str());
        }
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // WebKit and JSC objects are used on the UI thread only: inline when already there, posted
    // otherwise.
    if (ui->onUiThread())
      deliver();
    else
      ui->post(std::move(deliver));
  };
  // Each call of answer releases the references taken above once, so the router has to call it
  // exactly once per command.
  router_.dispatch(call, std::move(answer));
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  return static_cast<MainWindow*>(self)->decidePolicy(decision, type);
}

bool MainWindow::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Response decisions are either turned into downloads or left to WebKit by returning false.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!keepResponseAsDownload(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return false;
    webkit_policy_decision_download(decision);
    return true;
  }
  // Any other decision type is left to WebKit.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  std::string scheme = schemeOf(address);
  // Checked before the scheme: with one window, every new-window request, of any scheme, goes to
  // openElsewhere and is ignored here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The program has one window: whatever asks for another goes to the system browser.
    openElsewhere(address);
    webkit_policy_decision_ignore(decision);
    return true;
  }
  if (scheme == "file") {
    // A file dropped outside the page's drop zones: the window stays where it is.
    webkit_policy_decision_ignore(decision);
    return true;
  }
  // Addresses the view cannot show go to the system handler.
  if (scheme == "mailto" || scheme == "tel") {
    openElsewhere(address);
    webkit_policy_decision_ignore(decision);
    return true;
  }
  // Every other navigation, whatever its scheme, proceeds in the view.
  return false;
}

void MainWindow::openElsewhere(const std::string& uri) {
  // Addresses isOpenableAddress refuses are dropped without a message; GioUrlOpener checks again
  // and reports its own failures.
  if (!isOpenableAddress(uri)) return;
  if (auto error = opener_.open(uri)) std::cerr << "vaelo: " << *error << "\n";
}

GtkWidget* MainWindow::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null address becomes empty, which isOpenableAddress decides on.
  static_cast<MainWindow*>(self)->openElsewhere(uri ? uri : "");
  // nullptr means no new view: the window stays single and the address opens elsewhere.
  return nullptr;
}

std::string MainWindow::pageOrigin() const {
  const gchar* uri = webkit_web_view_get_uri(view_);
  return originOf(uri ? uri : "");
}

gboolean MainWindow::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  // allowPermission receives the request's kind, the current page's origin and the program's
  // origin from the config.
  auto* me = static_cast<MainWindow*>(self);
  // Answered at once: a request nobody answers is denied by WebKit anyway, and the
  // program has no prompt of its own.
  if (allowPermission(kindOf(request), me->pageOrigin(), me->config_.origin))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  // TRUE marks the request as handled.
  return TRUE;
}

gboolean MainWindow::onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  // The asking origin comes from the query itself, not the view's address, and goes through
  // originOf into the same form as pageOrigin; no origin gives an empty string.
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  std::string asking = originOf(text ? text : "");
  g_free(text);
  bool allowed = allowPermission(permissionKindNamed(webkit_permission_state_query_get_name(query)), asking,
                                 me->config_.origin);
  // Only granted or denied, never a prompt state.
  webkit_permission_state_query_finish(query, allowed ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

WebKitWebView* MainWindow::onAutomationCreateView(WebKitAutomationSession*, gpointer self) {
  // The session drives the program's existing view instead of a new one.
  return static_cast<MainWindow*>(self)->view_;
}

void MainWindow::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The session reports its application name as "vaelo"; the info is released once the session
  // holds it.
  webkit_application_info_set_name(info, "vaelo");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), self);
}

}  // namespace vaelo::host::linux_platform
