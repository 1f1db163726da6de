#include "app/desktop_entry.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace vaelo::host {
namespace fs = std::filesystem;
namespace {

// The first line of every entry this program writes; an entry without it is the user's.
constexpr std::string_view kWrittenBy = "# Written by vaelo desktop; it replaces this file when the program moves.\n";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes beside the target and renames, so a reader never sees half a file.
bool writeWhole(const fs::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::path temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    if (error) *error = "cannot write " + path.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string desktopExecValue(std::string_view executable) {
  // Exec's reserved characters make an argument need double quotes; inside them ", `, $
  // and \ take a backslash. A literal % is written %%. Then the file's own string rule
  // doubles every backslash.
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = executable.find_first_of(reserved) != std::string_view::npos;
  std::string argument;
  for (char c : executable) {
    if (c == '%') {
      argument += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
  }
  if (quote) argument = "\"" + argument + "\"";
  std::string value;
  for (char c : argument) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\t')
      value += "\\t";
    else
      value += c;
  }
  return value;
}

std::string desktopEntry(const HostIdentity& identity, std::string_view identifier, std::string_view executable) {
  std::string id(identifier);
  std::string text(kWrittenBy);
  text += "[Desktop Entry]\nType=Application\nVersion=1.4\n";
  text += "Name=" + identity.name + "\n";
  if (identity.calendar) {
    text += "GenericName=Release calendar\nComment=Plan releases, sessions and follow-ups\n";
    text += "Categories=Office;Calendar;\nKeywords=calendar;release;schedule;\n";
  } else {
    text += "GenericName=Music catalogue\nComment=Your music library: tracks, vaelos, sharing and playback\n";
    text += "Categories=AudioVideo;Audio;Player;\nKeywords=music;catalogue;tracks;playlist;\n";
  }
  text += "Exec=" + desktopExecValue(executable) + "\n";
  text += "Icon=" + id + "\nTerminal=false\nStartupNotify=true\n";
  // The program names its windows' class after the identifier, which ties them to the entry.
  text += "StartupWMClass=" + id + "\n";
  return text;
}

std::string_view programIconPng(int size) {
  std::string_view best;
  for (const ProgramIcon& icon : programIcons()) {
    if (icon.size == 0) continue;
    best = icon.bytes;
    if (icon.size >= size) break;
  }
  return best;
}

DesktopPlacement placeUserDesktopFiles(const fs::path& dataHome, std::span<const fs::path> systemFolders,
                                       std::string_view identifier, const std::string& entry,
                                       std::span<const ProgramIcon> icons, std::string* error) {
  const std::string file = std::string(identifier) + ".desktop";
  std::error_code ec;
  for (const auto& folder : systemFolders) {
    if (folder == dataHome) continue;
    if (fs::exists(folder / "applications" / file, ec)) return DesktopPlacement::InstalledElsewhere;
  }
  const fs::path target = dataHome / "applications" / file;
  if (fs::exists(target, ec)) {
    std::string present = readAll(target);
    if (present == entry) return DesktopPlacement::AlreadyThere;
    if (present.rfind(kWrittenBy, 0) != 0) return DesktopPlacement::AlreadyThere;  // the user's own
  }
  // Icons first, so the entry never names an icon that is not there yet.
  for (const ProgramIcon& icon : icons) {
    fs::path path = dataHome / "icons" / "hicolor";
    if (icon.size == 0)
      path /= "scalable";
    else
      path /= std::to_string(icon.size) + "x" + std::to_string(icon.size);
    path /= "apps";
    path /= std::string(identifier) + (icon.size == 0 ? ".svg" : ".png");
    if (!writeWhole(path, icon.bytes, error)) return DesktopPlacement::Failed;
  }
  if (!writeWhole(target, entry, error)) return DesktopPlacement::Failed;
  return DesktopPlacement::Written;
}

}  // namespace vaelo::host
