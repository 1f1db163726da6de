// vaelo-server: the service's local edition.
//   vaelo-server serve [--port N] [--listen ADDR] [--public-origin URL] [--trusted-proxy ADDR]…
//                      [--downloads DIR] [--cors-origin ORIGIN]… [--feature NAME=true|false]…
//   vaelo-server add-member NAME [--email ADDR]
//   vaelo-server demo
// Every subcommand takes --data DIR (default ./.vaelo-data).
#include "domain/members.hpp"
#include "api/routes.hpp"
#include "cli/commands.hpp"
#include "http/server.hpp"
#include "storage/presign.hpp"

#include <build_settings.h>

#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace vaelo::server;

namespace {

int usage() {
  std::cerr << "usage: vaelo-server serve [--port N] [--listen ADDR] [--public-origin URL] [--trusted-proxy ADDR] "
               "[--downloads DIR] [--cors-origin ORIGIN] [--feature NAME=true|false] [--data DIR]\n"
               "       vaelo-server add-member NAME [--email ADDR] [--data DIR]\n"
               "       vaelo-server demo [--data DIR]\n";
  return 2;
}

struct Args {
  std::string command;
  std::vector<std::string> positional;
  ServiceConfig service;
  HttpConfig http;
  std::string email;
};

bool parse(int argc, char** argv, Args& args) {
  if (argc < 2) return false;
  args.command = argv[1];
  args.http.corsOrigins.push_back("http://localhost:" + std::to_string(vaelo::settings::kDocumentPort));
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    if (a == "--data") args.service.dataDir = value();
    else if (a == "--port") args.http.port = std::stoi(value());
    else if (a == "--listen") args.http.listen = value();
    else if (a == "--downloads") args.service.downloadsDir = std::filesystem::path(value());
    else if (a == "--cors-origin") args.http.corsOrigins.push_back(value());
    else if (a == "--public-origin") args.http.publicOrigin = normalisedOrigin(value());
    else if (a == "--trusted-proxy") args.http.trustedProxies.push_back(value());
    else if (a == "--email") args.email = value();
    else if (a == "--feature") {
      auto v = value();
      auto eq = v.find('=');
      if (eq == std::string::npos) throw std::invalid_argument("--feature takes NAME=true|false");
      args.service.features[v.substr(0, eq)] = v.substr(eq + 1) == "true";
    } else if (a.rfind("--", 0) == 0) throw std::invalid_argument("unknown option " + a);
    else args.positional.push_back(a);
  }
  return true;
}

// Why the address cannot be bound, asked again of the system (the HTTP library keeps it).
std::string bindFailure(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return "the address cannot be resolved";
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int error = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno;
  if (fd >= 0) ::close(fd);
  ::freeaddrinfo(found);
  if (error == EADDRINUSE) return "the port is already in use (is another vaelo-server running?)";
  return error ? std::strerror(error) : "the system refused it";
}

int serve(ServiceConfig config, HttpConfig http) {
  // Long answers go out in pieces of a few hundred kilobytes, each copied once more by the HTTP
  // library. With glibc's defaults every such buffer is a fresh mmap (or is trimmed away when
  // freed), so each piece costs a page fault per 4 KB; kept in the arenas they are reused.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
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

  App app(std::move(config), std::move(http));
  app.objects.clearTemporaryFiles();
  Router router;
  registerAllRoutes(router);
  HttpServer server(app, router);
  int port = -1;
  // A server that is just stopping may hold the port a moment longer; one that keeps running
  // there owns it, and this one stops with the reason.
  for (int attempt = 0; attempt < 5 && port < 0; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    port = server.bind(app.http.listen, app.http.port);
  }
  if (port < 0) {
    std::cerr << "vaelo-server: cannot listen on " << app.http.listen << ":" << app.http.port << ": "
              << bindFailure(app.http.listen, app.http.port) << "\n";
    return 1;
  }
  app.boundPort = port;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  waiter.detach();
  auto host = app.http.listen.find(':') != std::string::npos ? "[" + app.http.listen + "]" : app.http.listen;
  std::cout << "vaelo-server listening on http://" << host << ":" << port << std::endl;
  server.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The data folder is the owner's alone: every folder and file made in it is 0700 / 0600.
  ::umask(077);
  Args args;
  try {
    if (!parse(argc, argv, args)) return usage();
    if (args.command == "serve") return serve(std::move(args.service), std::move(args.http));
    if (args.command == "add-member") {
      if (args.positional.size() != 1 || args.positional[0].empty()) return usage();
      Service app(args.service);
      auto db = app.db.lease();
      Transaction tx(*db);
      auto id = createMember(*db, args.positional[0], std::nullopt, false, args.email);
      auto key = mintKey(*db, id, "Desktop app");
      tx.commit();
      std::cout << "Member “" << args.positional[0] << "” created. Connection key: " << key.secret << std::endl;
      return 0;
    }
    if (args.command == "demo") {
      Service app(args.service);
      auto key = ensureDemo(app, Presigner::loadOrCreateSecret(app.config.dataDir / "secret.key"));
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
