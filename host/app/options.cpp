/*
 * Turns the command-line arguments into Options and stops at the first bad or unknown argument
 * with an error message. It also supplies the matching usage text. Flags may repeat, and a later
 * --port or --desktop-entry replaces an earlier one.
 */
#include "app/options.h"

#include <charconv>

namespace vaelo::host {

OptionsResult parseOptions(const std::vector<std::string>& args) {
  // On an error, the options set so far stay in the result beside the message.
  OptionsResult result;
  auto& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--serve-only") {
      o.serveOnly = true;
    } else if (a == "--automation") {
      o.automation = true;
    } else if (a == "--report-first-paint") {
      o.reportFirstPaint = true;
    } else if (a == "--decompress-documents") {
      o.decompressDocuments = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--licences") {
      o.licences = true;
    } else if (a == "--desktop-entry") {
      // The next argument must start with "/", so a missing, empty or relative path such as
      // "bin/vaelo" is an error.
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].front() != '/') {
        result.error = "--desktop-entry needs the absolute path of the installed program";
        return result;
      }
      o.desktopEntryFor = args[++i];
    } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
      std::string value;
      if (a == "--port") {
        if (i + 1 >= args.size()) {
          result.error = "--port needs a number";
          return result;
        }
        value = args[++i];
      } else {
        value = a.substr(7);
      }
      unsigned port = 0;
      // from_chars must consume the whole value, and zero and values over 65535 are refused, so
      // "80x", "", "-1", "0" and "65536" all fail.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
        result.error = "--port needs a number from 1 to 65535, not \"" + value + "\"";
        return result;
      }
      o.port = port;
    } else {
      result.error = "unknown option " + a;
      return result;
    }
  }
  return result;
}

// The usage text lists every option except the aliases --help and -h, which parseOptions also
// accepts.
std::string usageText(const std::string& program) {
  return "usage: " + program +
         " [--serve-only] [--port N] [--automation] [--report-first-paint] [--decompress-documents]\n"
         "       " + program + " --desktop-entry PATH | --licences | --version\n"
         "  --serve-only          serve the interface on http://localhost:<port>/ without a window\n"
         "  --port N              document server port (default: the built-in port)\n"
         "  --automation          allow WebDriver to drive the window\n"
         "  --report-first-paint  print the time from start to the page's first paint, then exit\n"
         "  --decompress-documents  answer every request with decompressed documents, also where\n"
         "                        the client takes Brotli (to compare the two)\n"
         "  --desktop-entry PATH  print the desktop entry for this program installed at PATH\n"
         "  --licences            print the open-source components the program is built on, with their licences\n";
}

}  // namespace vaelo::host
