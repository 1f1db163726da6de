/*
 * Keeps the component list as a compile-time table and renders it as the About box's notice text.
 * The notice prints one line per entry in table order, then a closing licence paragraph. The span
 * accessor and the notice both read the same static table.
 */
#include "app/components.h"

#include <array>

namespace vaelo::host {
namespace {

// The element count must match the list: with fewer initialisers the trailing entries would be
// empty views, and componentNotice would print them as blank lines.
constexpr std::array<Component, 23> kComponents{{
    // In the interface documents.
    {"essentia.js", "AGPL-3.0", "audio analysis (Essentia in WebAssembly)"},
    {"react", "MIT", "interface"},
    {"react-dom", "MIT", "interface"},
    {"@tanstack/react-query", "MIT", "query cache"},
    {"@tanstack/react-query-persist-client", "MIT", "saved query cache"},
    {"@tanstack/query-persist-client-core", "MIT", "saved query cache"},
    {"@tanstack/react-virtual", "MIT", "long lists"},
    {"lucide-react", "ISC", "icons"},
    {"motion", "MIT", "animation"},
    {"music-metadata", "MIT", "tags of uploaded audio"},
    {"fflate", "MIT", "ZIP of a set with its audio files"},
    {"tailwindcss", "MIT", "styles"},
    {"@fontsource-variable/inter", "OFL-1.1", "the Inter typeface"},
    // In the program.
    {"GTK", "LGPL-2.1-or-later", "window and menus"},
    {"WebKitGTK", "LGPL-2.1-or-later AND BSD-2-Clause", "web view"},
    {"GLib", "LGPL-2.1-or-later", "event loop"},
    {"GStreamer", "LGPL-2.1-or-later", "spatial audio player"},
    {"libcurl", "curl", "update downloads"},
    {"libarchive", "BSD-2-Clause", "update archives"},
    {"libsodium", "ISC", "update signatures"},
    {"Brotli", "MIT", "document compression"},
    {"nlohmann/json", "MIT", "JSON"},
    {"Essentia", "AGPL-3.0", "the algorithms behind essentia.js"},
}};

}  // namespace

// The span views the static table, so it stays valid for the whole run and needs no copy.
std::span<const Component> builtOnComponents() { return kComponents; }

std::string componentNotice() {
  std::string text = "vaelo desktop is built on these open-source components:\n\n";
  // Each line reads "name · licence · role", for example "react · MIT · interface".
  for (const auto& c : kComponents) {
    text += c.name;
    text += " · ";
    text += c.licence;
    text += " · ";
    text += c.role;
    text += "\n";
  }
  // The closing paragraph follows a blank line and is appended whatever the table holds.
  text +=
      "\nessentia.js and Essentia are licensed under the GNU Affero General Public License, version 3; "
      "their source is available from the Music Technology Group at https://essentia.upf.edu.\n";
  return text;
}

}  // namespace vaelo::host
