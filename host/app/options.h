#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vaelo::host {

struct Options {
  bool serveOnly = false;         // only the document server: no window, no display needed
  bool automation = false;        // allow WebDriver to drive the window
  bool reportFirstPaint = false;  // print the time to the page's first paint, then exit
  bool decompressDocuments = false;  // never pass the stored Brotli bytes through (benchmarks)
  bool help = false;
  bool version = false;
  bool licences = false;  // print the components the program is built on with their licences, then exit
  unsigned port = 0;  // 0: the built-in document port
  std::string desktopEntryFor;  // print the desktop entry for the program at this path, then exit
};

struct OptionsResult {
  Options options;
  std::optional<std::string> error;
};

OptionsResult parseOptions(const std::vector<std::string>& args);
std::string usageText(const std::string& program);

}  // namespace vaelo::host
