#pragma once
// The program's own commands: the nine "atmos_" commands that drive the spatial player.

#include <array>
#include <string_view>

#include "commands/command_router.h"
#include "commands/spatial_player.h"
#include "commands/ui_dispatcher.h"

namespace vaelo::host {

class CommandHandler {
 public:
  static constexpr std::array<std::string_view, 9> kCommands{
      "atmos_capability", "atmos_load",       "atmos_play",     "atmos_pause",   "atmos_stop",
      "atmos_seek",       "atmos_set_volume", "atmos_position", "atmos_duration"};

  CommandHandler(SpatialPlayer& player, MediaFramework& media, UiDispatcher& ui);

  // False for a name that is not one of the nine; the channel then answers "not found".
  bool handles(std::string_view name) const;
  // Answers one of the nine. Argument errors throw ArgumentError before anything is done.
  void handle(const CommandCall& call, Reply reply);

 private:
  void load(const CommandCall& call, Reply reply);
  // The load step: must run on the UI thread, where the system player is built.
  CommandResult loadStep(const std::string& url, double position, double volume, bool autoplay);

  SpatialPlayer& player_;
  MediaFramework& media_;
  UiDispatcher& ui_;
};

// Adds the nine commands to the channel as the program's own. The handler must outlive the router.
void registerSpatialCommands(CommandRouter& router, CommandHandler& handler);

}  // namespace vaelo::host
