#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "documents/document_bodies.h"
#include "documents/document_table.h"

namespace vaelo::host {

struct DocumentServerOptions {
  // Answer a client that accepts "br" with the stored Brotli bytes as they are.
  bool brotliPassThrough = true;
};

// Serves the document table over HTTP/1.1 on the loopback interface, to loopback names only
// (421 for any other Host). One thread runs a poll loop and answers each request in full
// before the next; idle keep-alive connections cost that thread nothing, so one of them can
// never hold the server, and when the table is full the longest-idle one makes room.
// Bodies are sent straight from the table (or its one decompressed copy), never copied.
class DocumentServer {
 public:
  explicit DocumentServer(const DocumentTable& table, DocumentServerOptions options = {});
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

  DocumentBodies bodies_;
  int listeners_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  unsigned port_ = 0;
  std::thread thread_;
};

// The answer to one request: its status line and headers, and the body that follows them
// (a view into `bodies`, empty for HEAD and for the empty status-500 answer when nothing
// is found). `acceptEncoding` is the request's Accept-Encoding value, empty without one;
// `keepAlive` selects the connection header.
struct DocumentAnswer {
  std::string head;
  std::string_view body;
};
DocumentAnswer answerRequest(DocumentBodies& bodies, std::string_view method, std::string_view target,
                             std::string_view acceptEncoding, bool keepAlive);

}  // namespace vaelo::host
