// vaelo desktop: one window with the system web view, its interface served from the
// program's own loopback document server. `vaelo --serve-only` runs only that server.
#include <gtk/gtk.h>
#include <glib-unix.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/components.h"
#include "app/desktop_entry.h"
#include "app/host_identity.h"
#include "app/options.h"
#include "app/user_folders.h"
#include "app/window_state.h"
#include "build_settings.h"
#include "commands/command_handler.h"
#include "commands/command_router.h"
#include "commands/host_services.h"
#include "commands/permission_set.h"
#include "commands/updater_service.h"
#include "documents/document_server.h"
#include "documents/document_table.h"
#include "platform/linux/gio_url_opener.h"
#include "platform/linux/glib_ui_dispatcher.h"
#include "platform/linux/gst_player.h"
#include "platform/linux/main_window.h"
#include "platform/linux/process_control.h"
#include "update/relaunch.h"
#include "update/update_owner.h"

#ifndef VAELO_APPLICATION_IDENTIFIER
#error "each executable compiles in its application identifier"
#endif

// A packaged build (VAELO_PACKAGED) belongs to the package manager: it brings the updates and
// puts the desktop entry and icons in place.
#if defined(VAELO_PACKAGED) && VAELO_PACKAGED
constexpr auto kUpdateOwner = vaelo::update::UpdateOwner::PackageManager;
#else
constexpr auto kUpdateOwner = vaelo::update::UpdateOwner::Program;
#endif

namespace {

using namespace vaelo::host;
namespace settings = vaelo::settings;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kApplicationIdentifier = VAELO_APPLICATION_IDENTIFIER;

int fail(const std::string& cause) {
  std::cerr << "error while running vaelo desktop: " << cause << std::endl;
  return 1;
}

int serveOnly(const DocumentTable& documents, unsigned port, DocumentServerOptions serverOptions) {
  // Signals are taken by sigwait below, never by the server thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  DocumentServer server(documents, serverOptions);
  if (auto error = server.start(port)) return fail("the document server cannot start: " + *error);
  std::cout << "vaelo: serving the interface at http://localhost:" << server.port() << "/" << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Recorded before anything (GTK's option parsing, an update's swap) can change what a
  // restart must run.
  const auto relaunchPlan = vaelo::update::RelaunchPlan::capture(argc, argv);
  const auto started = Clock::now();
  std::vector<std::string> arguments(argv, argv + argc);
  auto [options, optionError] = parseOptions({arguments.begin() + 1, arguments.end()});
  if (optionError) {
    std::cerr << "vaelo: " << *optionError << "\n" << usageText(arguments.front());
    return 2;
  }
  if (options.help) {
    std::cout << usageText(arguments.front());
    return 0;
  }
  if (options.version) {
    std::cout << settings::kProductName << " " << settings::kVersion << "\n";
    return 0;
  }
  if (options.licences) {
    std::cout << componentNotice();
    return 0;
  }
  const HostIdentity identity =
      chooseIdentity(kApplicationIdentifier, settings::kCalendarIdentifier, settings::kProductName);
  if (!options.desktopEntryFor.empty()) {
    std::cout << desktopEntry(identity, kApplicationIdentifier, options.desktopEntryFor);
    return 0;
  }

  // 1. The application: build settings, embedded documents, permission set.
  const unsigned port = options.port ? options.port : settings::kDocumentPort;
  const std::string origin = "http://localhost:" + std::to_string(port);
  const DocumentTable& documents = embeddedDocuments();
  const DocumentServerOptions serverOptions{.brotliPassThrough = !options.decompressDocuments};
  if (options.serveOnly) return serveOnly(documents, port, serverOptions);

  if (!gtk_init_check(&argc, &argv))
    return fail("cannot open the display" + std::string(g_getenv("DISPLAY") ? "" : " (DISPLAY is unset)") +
                "; use --serve-only to serve the interface to a browser");
  g_set_prgname(std::string(kApplicationIdentifier).c_str());
  // Run from a build folder, the program brings its own desktop entry and icons on first start.
  if (kUpdateOwner == vaelo::update::UpdateOwner::Program) {
    std::string why;
    auto folders = systemDataFolders();
    auto entry = desktopEntry(identity, kApplicationIdentifier, relaunchPlan.executable().string());
    if (placeUserDesktopFiles(dataHome(), folders, kApplicationIdentifier, entry, programIcons(), &why) ==
        DesktopPlacement::Failed)
      std::cerr << "vaelo: the desktop entry was not written: " << why << "\n";
  }
  CommandRouter router(PermissionSet::forProgram(origin), origin);
  linux_platform::GlibUiDispatcher ui;

  // 2. Host components, in order: document server, link opener, window-state memory,
  //    updater, process control.
  DocumentServer server(documents, serverOptions);
  if (auto error = server.start(port))
    std::cerr << "vaelo: the document server stopped: " << *error << " (the window shows whatever answers there)\n";
  linux_platform::GioUrlOpener linkOpener;
  const auto stateFile = configFolder(kApplicationIdentifier) / kWindowStateFileName;

  // ---- Updater registers here (host/update): router, ui and processControl are in scope.
  // The executable is recorded now, before an install can replace the folder it came from.
  if (kUpdateOwner == vaelo::update::UpdateOwner::PackageManager)
    registerPackageManagedUpdates(router);
  else
    registerUpdaterServices(router, std::make_shared<vaelo::update::Updater>(vaelo::update::UpdaterOptions{
                                        std::string(settings::kUpdateEndpoint), std::string(settings::kUpdatePublicKey),
                                        std::string(settings::kVersion), relaunchPlan.executable()}));
  // ---- end of updater registration

  linux_platform::LinuxProcessControl processControl(relaunchPlan, static_cast<std::uint16_t>(port),
                                                     [&ui] { ui.post([] { gtk_main_quit(); }); });
  addHostServices(router, linkOpener, processControl, std::string(settings::kVersion), kUpdateOwner);

  // 3. The program's own commands (CommandHandler).
  // ---- Program command registration (spatial player, "atmos_" commands) goes here.
  GstMediaFramework media = GstMediaFramework::fromEnvironment();
  SpatialPlayer spatialPlayer;
  CommandHandler commandHandler(spatialPlayer, media, ui);
  registerSpatialCommands(router, commandHandler);
  // ---- end of program command registration

  if (options.reportFirstPaint) {
    router.add("host.first_paint", CommandKind::Program, [started](const CommandCall&, Reply reply) {
      auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      auto epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
      std::printf("first-paint-ms %.1f epoch-ms %lld\n", ms, static_cast<long long>(epoch));
      std::fflush(stdout);
      reply(nlohmann::json(nullptr));
      gtk_main_quit();
    });
  }

  // Ctrl-C or a TERM ends the program as Quit does, so the window state is written.
  auto quit = +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGINT, quit, nullptr);
  g_unix_signal_add(SIGTERM, quit, nullptr);

  // 4-6. The setup step runs on the UI thread once the loop runs: identity, menu, window.
  linux_platform::MainWindowConfig config{
      identity,
      std::string(kApplicationIdentifier),
      windowAddress(port, identity),
      origin,
      std::string(settings::kVersion),
      dataFolder(kApplicationIdentifier),
      cacheFolder(kApplicationIdentifier),
      stateFile,
      options.automation,
      options.reportFirstPaint,
  };
  linux_platform::MainWindow window(std::move(config), router, ui, linkOpener);
  std::string setupError;
  ui.post([&] {
    if (auto error = window.create()) {
      setupError = *error;
      gtk_main_quit();
    }
  });

  gtk_main();

  if (!setupError.empty()) return fail("the window cannot be created: " + setupError);
  window.saveState();
  server.stop();
  if (!processControl.finish()) return 1;
  return processControl.exitCode();
}
