#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "documents/document_table.h"

namespace vaelo::host {

// Serves the document table over HTTP/1.1 on the loopback interface. One thread runs a
// poll loop and answers each request in full before the next; idle keep-alive
// connections cost that thread nothing, so one of them can never hold the server.
class DocumentServer {
 public:
  explicit DocumentServer(const DocumentTable& table);
  ~DocumentServer();
  DocumentServer(const DocumentServer&) = delete;
  DocumentServer& operator=(const DocumentServer&) = delete;

  // Listens on 127.0.0.1 (and ::1 where the system has it) at `port`, 0 for any free
  // port. Returns the error text when the port cannot be opened, e.g. held by another
  // process; the server is then stopped.
  std::optional<std::string> start(unsigned port);
  void stop();
  bool running() const { return thread_.joinable(); }
  unsigned port() const { return port_; }

 private:
  void run();

  const DocumentTable& table_;
  int listeners_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  unsigned port_ = 0;
  std::thread thread_;
};

// The bytes answering one request head (request line and headers, without the body):
// what resolveDocument finds, or the empty status-500 answer. `keepAlive` selects the
// connection header. Exposed for tests and the benchmark.
std::string answerRequest(const DocumentTable& table, std::string_view method, std::string_view target,
                          bool keepAlive);

}  // namespace vaelo::host
