#include "platform/linux/main_window.h"

#include <iostream>

#include "app/page_origin.h"
#include "app/page_scripts.h"
#include "commands/page_message.h"
#include "platform/linux/page_script.h"
#include "platform/linux/program_icon.h"

namespace vaelo::host::linux_platform {
namespace {

constexpr char kHandlerName[] = "vaeloHost";
constexpr char kWindowLabel[] = "main";
// The mouse's back and forward buttons, as X and Wayland number them.
constexpr guint kMouseBack = 8;
constexpr guint kMouseForward = 9;

}  // namespace

MainWindow::MainWindow(MainWindowConfig config, const CommandRouter& router, UiDispatcher& ui, UrlOpener& opener)
    : config_(std::move(config)), router_(router), ui_(ui), opener_(opener) {
  gchar* uuid = g_uuid_string_random();
  token_ = uuid;
  g_free(uuid);
}

MainWindow::~MainWindow() {
  *alive_ = false;
  if (saveTimer_) g_source_remove(saveTimer_);
  themeFollower_.reset();
  menuBar_.reset();  // cuts its items' signals while the items still exist
  if (window_) gtk_widget_destroy(window_);
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
  if (accelerators_) g_object_unref(accelerators_);
}

void MainWindow::runMenuItem(MenuItem item) {
  GtkWindow* w = GTK_WINDOW(window_);
  switch (item) {
    case MenuItem::About: showAboutDialog(w, config_.identity.name, config_.version); break;
    case MenuItem::Hide:
    case MenuItem::Minimize: gtk_window_iconify(w); break;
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
      GdkWindow* gdk = gtk_widget_get_window(window_);
      if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(w);
      else
        gtk_window_fullscreen(w);
      break;
    }
    case MenuItem::Services:
    case MenuItem::HideOthers:
    case MenuItem::ShowAll:
    case MenuItem::Separator: break;
  }
}

void MainWindow::updateHistoryItems() {
  menuBar_->setSensitive(MenuItem::Back, webkit_web_view_can_go_back(view_));
  menuBar_->setSensitive(MenuItem::Forward, webkit_web_view_can_go_forward(view_));
}

gboolean MainWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (event->button == kMouseBack) {
    webkit_web_view_go_back(me->view_);
    return TRUE;
  }
  if (event->button == kMouseForward) {
    webkit_web_view_go_forward(me->view_);
    return TRUE;
  }
  return FALSE;
}

std::optional<std::string> MainWindow::create() {
  // Per-identifier web data, so the desktop app and the calendar app never share storage.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", config_.webDataFolder.c_str(), "base-cache-directory", config_.webCacheFolder.c_str(),
      nullptr);
  if (!data) return "cannot create the web data store in " + config_.webDataFolder.string();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }

  content_ = webkit_user_content_manager_new();
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr))
    return "cannot register the host command channel";
  g_signal_connect(content_, "script-message-with-reply-received::vaeloHost", G_CALLBACK(onMessage), this);

  // The bridge (with this run's token) goes only into the program's pages; the handler
  // also checks the page's origin, port included. The link rule holds on every page.
  addPageScript(content_, pageBridgeScript(token_), ScriptPages::Program);
  addPageScript(content_, kLinkClickScript, ScriptPages::Every);
  if (config_.reportFirstPaint) addPageScript(content_, kFirstPaintScript, ScriptPages::Program);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", config_.automation ? TRUE : FALSE,
                                       nullptr));
  if (!view_) return "cannot create the web view";
  // For developers: the page's console on standard output and the inspector in the
  // context menu.
  if (g_getenv("VAELO_WEB_CONSOLE")) {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return "cannot create the window";
  gtk_window_set_title(GTK_WINDOW(window_), config_.identity.name.c_str());
  setWindowIcon(GTK_WINDOW(window_));
  gtk_widget_set_name(window_, kWindowLabel);
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);

  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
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

  updateHistoryItems();
  g_signal_connect_swapped(webkit_web_view_get_back_forward_list(view_), "changed",
                           G_CALLBACK(+[](MainWindow* self) { self->updateHistoryItems(); }), this);
  themeFollower_ = std::make_unique<ThemeFollower>(
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_)),
      config_.origin);

  applyRememberedState();
  gtk_widget_show_all(window_);
  trackGeometry();
  webkit_web_view_load_uri(view_, config_.address.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return std::nullopt;
}

void MainWindow::applyRememberedState() {
  WindowStates states = loadWindowStates(config_.windowStateFile);
  auto it = states.find(kWindowLabel);
  int scale = gtk_widget_get_scale_factor(window_);
  WindowState initial;
  initial.width = static_cast<std::uint32_t>(kWidth * scale);
  initial.height = static_cast<std::uint32_t>(kHeight * scale);
  if (it == states.end()) {
    tracker_ = std::make_unique<WindowStateTracker>(initial);
    return;
  }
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
  if (plan.position) gtk_window_move(w, plan.position->first, plan.position->second);
  gtk_window_set_decorated(w, plan.decorated);
  if (plan.maximized) gtk_window_maximize(w);
  if (plan.fullscreen) gtk_window_fullscreen(w);

  WindowState start = it->second;
  start.width = static_cast<std::uint32_t>(plan.width * scale);
  start.height = static_cast<std::uint32_t>(plan.height * scale);
  start.visible = true;
  tracker_ = std::make_unique<WindowStateTracker>(start);
}

void MainWindow::trackGeometry() {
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
  g_signal_connect_after(window_, "show", G_CALLBACK(visibility), this);
  g_signal_connect_after(window_, "hide", G_CALLBACK(visibility), this);
}

gboolean MainWindow::onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  GtkWindow* w = GTK_WINDOW(widget);
  int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w, &width, &height);
  gtk_window_get_position(w, &x, &y);
  bool changed = me->tracker_->resized(static_cast<std::uint32_t>(width * scale),
                                       static_cast<std::uint32_t>(height * scale));
  changed = me->tracker_->moved(x * scale, y * scale) || changed;
  if (changed) me->scheduleSave();
  return FALSE;
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* me = static_cast<MainWindow*>(self);
  bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  bool fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  if (me->tracker_->modeChanged(maximized, fullscreen)) me->scheduleSave();
  return FALSE;
}

void MainWindow::scheduleSave() {
  if (saveTimer_) return;
  saveTimer_ = g_timeout_add(
      400,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<MainWindow*>(self);
        me->saveTimer_ = 0;
        me->saveState();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::saveState() {
  if (!tracker_) return;
  if (saveTimer_) {
    g_source_remove(saveTimer_);
    saveTimer_ = 0;
  }
  // Other windows' entries (none today) are kept as they were.
  WindowStates states = loadWindowStates(config_.windowStateFile);
  states.insert_or_assign(kWindowLabel, tracker_->state());
  if (!saveWindowStates(config_.windowStateFile, states))
    std::cerr << "vaelo: cannot write " << config_.windowStateFile << "\n";
}

gboolean MainWindow::onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  static_cast<MainWindow*>(self)->handleMessage(value, reply);
  return TRUE;
}

void MainWindow::handleMessage(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  const gchar* uri = webkit_web_view_get_uri(view_);
  auto parsed = parsePageMessage(text, {token_, kWindowLabel, uri ? uri : ""});
  if (auto* error = std::get_if<CommandError>(&parsed)) {
    webkit_script_message_reply_return_error_message(reply, error->message.c_str());
    return;
  }
  CommandCall call = std::move(std::get<CommandCall>(parsed));

  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  UiDispatcher* ui = &ui_;
  std::shared_ptr<bool> alive = alive_;
  Reply answer = [ui, reply, context, alive](CommandResult result) {
    auto deliver = [reply, context, alive, result = std::move(result)]() {
      if (*alive) {
        if (const auto* json = std::get_if<nlohmann::json>(&result)) {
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
    if (ui->onUiThread())
      deliver();
    else
      ui->post(std::move(deliver));
  };
  router_.dispatch(call, std::move(answer));
}

gboolean MainWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  return static_cast<MainWindow*>(self)->decidePolicy(decision, type);
}

bool MainWindow::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  std::string scheme = schemeOf(address);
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
  if (scheme == "mailto" || scheme == "tel") {
    openElsewhere(address);
    webkit_policy_decision_ignore(decision);
    return true;
  }
  return false;
}

void MainWindow::openElsewhere(const std::string& uri) {
  if (!isOpenableAddress(uri)) return;
  if (auto error = opener_.open(uri)) std::cerr << "vaelo: " << *error << "\n";
}

GtkWidget* MainWindow::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<MainWindow*>(self)->openElsewhere(uri ? uri : "");
  return nullptr;
}

WebKitWebView* MainWindow::onAutomationCreateView(WebKitAutomationSession*, gpointer self) {
  return static_cast<MainWindow*>(self)->view_;
}

void MainWindow::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vaelo");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), self);
}

}  // namespace vaelo::host::linux_platform
