// Serves a folder through the document server exactly as the program serves its
// embedded documents (Brotli in memory, passed through to clients that take it). The
// benchmark uses it for documents the interface build does not emit yet.
//   vaelo-serve-folder <folder> <port> [--decompress-documents]
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "documents/document_server.h"
#include "documents/document_table.h"
#include "documents/document_type.h"
#include "tools/brotli_compress.h"

namespace fs = std::filesystem;
using namespace vaelo::host;

int main(int argc, char** argv) {
  bool decompress = argc == 4 && std::string(argv[3]) == "--decompress-documents";
  if (argc != 3 && !decompress) {
    std::cerr << "usage: vaelo-serve-folder <folder> <port> [--decompress-documents]\n";
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  struct Stored {
    std::string path, type, compressed;
    std::size_t size;
  };
  std::vector<Stored> stored;
  for (const auto& item : fs::recursive_directory_iterator(argv[1])) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string path = "/" + fs::relative(item.path(), argv[1]).generic_string();
    stored.push_back({path, std::string(documentType(path)), tools::brotliCompress(bytes.str()), bytes.str().size()});
  }
  std::sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.path < b.path; });
  std::vector<Document> documents;
  for (const auto& s : stored) documents.push_back({s.path, s.type, s.compressed, s.size, ""});
  DocumentTable table(documents);
  DocumentServer server(table, {.brotliPassThrough = !decompress});
  if (auto error = server.start(static_cast<unsigned>(std::stoul(argv[2])))) {
    std::cerr << "vaelo-serve-folder: " << *error << "\n";
    return 1;
  }
  std::cout << "serving " << documents.size() << " documents at http://localhost:" << server.port() << "/"
            << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
