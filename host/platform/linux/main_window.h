#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_menu.h"
#include "app/host_identity.h"
#include "app/window_state.h"
#include "commands/command_router.h"
#include "commands/host_services.h"
#include "commands/ui_dispatcher.h"
#include "platform/linux/menu_bar.h"
#include "platform/linux/theme_follower.h"

namespace vaelo::host::linux_platform {

struct MainWindowConfig {
  HostIdentity identity;
  std::string applicationIdentifier;     // names the media-session service on the bus
  std::string address;                    // the start page
  std::string origin;                     // the program's origin, "http://localhost:<port>"
  std::string version;                    // for the About dialog
  std::filesystem::path webDataFolder;    // local storage, IndexedDB, cookies
  std::filesystem::path webCacheFolder;   // response cache
  std::filesystem::path windowStateFile;  // ".window-state.json"
  bool automation = false;
  bool reportFirstPaint = false;  // inject the script that reports the first paint
};

// The window "main": menu bar, web view, page bridge, link rule, remembered geometry, the
// history keys and buttons, the menu bar's theme, and the web view's defaults a music
// program needs (sound without a click, the microphone, downloads, the system media
// controls, room for an offline library).
class MainWindow {
 public:
  static constexpr int kWidth = 1320;
  static constexpr int kHeight = 860;
  static constexpr int kMinWidth = 940;
  static constexpr int kMinHeight = 620;

  MainWindow(MainWindowConfig config, const CommandRouter& router, UiDispatcher& ui, UrlOpener& opener);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Builds the menu and the window, applies the remembered state and loads the start
  // page. Returns the cause when the window cannot be made.
  std::optional<std::string> create();
  // Writes the remembered state now (also done shortly after every change).
  void saveState();

  GtkWidget* window() const { return window_; }
  WebKitWebView* webView() const { return view_; }

 private:
  void runMenuItem(MenuItem item);
  void updateHistoryItems();
  void applyRememberedState();
  void scheduleSave();
  void trackGeometry();
  void handleMessage(JSCValue* value, WebKitScriptMessageReply* reply);
  bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  std::string pageOrigin() const;
  void openElsewhere(const std::string& uri);

  static gboolean onMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  static gboolean onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery*, gpointer);
  static WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer);

  MainWindowConfig config_;
  const CommandRouter& router_;
  UiDispatcher& ui_;
  UrlOpener& opener_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  GApplication* application_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  std::unique_ptr<WindowStateTracker> tracker_;
  std::unique_ptr<MenuBar> menuBar_;
  std::unique_ptr<ThemeFollower> themeFollower_;
  guint saveTimer_ = 0;
  // Shared with replies still in flight, which may outlive the window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vaelo::host::linux_platform
