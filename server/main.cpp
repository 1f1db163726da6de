// vaelo-server: the service's local edition.
//   vaelo-server serve [--port N] [--listen ADDR] [--downloads DIR] [--cors-origin ORIGIN]…
//                      [--feature NAME=true|false]…
//   vaelo-server add-member NAME [--email ADDR]
//   vaelo-server demo
// Every subcommand takes --data DIR (default ./.vaelo-data).
#include "api/members.hpp"
#include "api/routes.hpp"
#include "cli/commands.hpp"
#include "http/server.hpp"
#include "storage/presign.hpp"

#include <build_settings.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace vaelo::server;

namespace {

int usage() {
  std::cerr << "usage: vaelo-server serve [--port N] [--listen ADDR] [--downloads DIR] [--cors-origin ORIGIN] "
               "[--feature NAME=true|false] [--data DIR]\n"
               "       vaelo-server add-member NAME [--email ADDR] [--data DIR]\n"
               "       vaelo-server demo [--data DIR]\n";
  return 2;
}

struct Args {
  std::string command;
  std::vector<std::string> positional;
  Config config;
  std::string email;
};

bool parse(int argc, char** argv, Args& args) {
  if (argc < 2) return false;
  args.command = argv[1];
  args.config.corsOrigins.push_back("http://localhost:" + std::to_string(vaelo::settings::kDocumentPort));
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    if (a == "--data") args.config.dataDir = value();
    else if (a == "--port") args.config.port = std::stoi(value());
    else if (a == "--listen") args.config.listen = value();
    else if (a == "--downloads") args.config.downloadsDir = std::filesystem::path(value());
    else if (a == "--cors-origin") args.config.corsOrigins.push_back(value());
    else if (a == "--email") args.email = value();
    else if (a == "--feature") {
      auto v = value();
      auto eq = v.find('=');
      if (eq == std::string::npos) throw std::invalid_argument("--feature takes NAME=true|false");
      args.config.features[v.substr(0, eq)] = v.substr(eq + 1) == "true";
    } else if (a.rfind("--", 0) == 0) throw std::invalid_argument("unknown option " + a);
    else args.positional.push_back(a);
  }
  return true;
}

int serve(Config config) {
  // Signals are taken by one waiting thread, so stopping never runs inside a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // One server owns a data folder: a second one would split the traffic and both would think
  // the temporary files were theirs. The lock ends with the process, however it ends.
  std::filesystem::create_directories(config.dataDir);
  auto lockPath = config.dataDir / "serve.lock";
  int lockFd = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "vaelo-server: another vaelo-server is already serving "
              << std::filesystem::absolute(config.dataDir).string() << "\n";
    return 1;
  }

  App app(std::move(config));
  app.objects.clearTemporaryFiles();
  Router router;
  registerAllRoutes(router);
  HttpServer server(app, router);
  int port = -1;
  for (int attempt = 0; attempt < 50 && port < 0; ++attempt) {
    port = server.bind(app.config.listen, app.config.port);
    if (port < 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a restart may hold the port
  }
  if (port < 0) {
    std::cerr << "vaelo-server: cannot listen on " << app.config.listen << ":" << app.config.port << "\n";
    return 1;
  }
  app.boundPort = port;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  waiter.detach();
  auto host = app.config.listen.find(':') != std::string::npos ? "[" + app.config.listen + "]" : app.config.listen;
  std::cout << "vaelo-server listening on http://" << host << ":" << port << std::endl;
  server.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  try {
    if (!parse(argc, argv, args)) return usage();
    if (args.command == "serve") return serve(std::move(args.config));
    if (args.command == "add-member") {
      if (args.positional.size() != 1 || args.positional[0].empty()) return usage();
      App app(args.config);
      auto db = app.db.lease();
      Transaction tx(*db);
      auto id = createMember(*db, args.positional[0], std::nullopt, false, args.email);
      auto key = mintKey(*db, id, "Desktop app");
      tx.commit();
      std::cout << "Member “" << args.positional[0] << "” created. Connection key: " << key.secret << std::endl;
      return 0;
    }
    if (args.command == "demo") {
      App app(args.config);
      auto key = demoKey(Presigner::loadOrCreateSecret(app.config.dataDir / "secret.key"));
      ensureDemo(app, key);
      std::cout << "Demo member “demo” is ready in " << std::filesystem::absolute(app.config.dataDir).string()
                << ".\nConnection key: " << key << std::endl;
      return 0;
    }
    return usage();
  } catch (const std::exception& e) {
    std::cerr << "vaelo-server: " << e.what() << "\n";
    return 1;
  }
}
