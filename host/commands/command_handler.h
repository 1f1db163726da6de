#pragma once
// The program's own commands: the nine "atmos_" commands that drive the spatial player.
// Registration and dispatch both read one table, kCommands; a new program command is one
// row there and one member function.

#include <array>
#include <string_view>

#include "commands/command_router.h"
#include "commands/spatial_player.h"
#include "commands/ui_dispatcher.h"

namespace vaelo::host {

class CommandHandler {
 public:
  struct Command {
    std::string_view name;
    // Argument errors throw ArgumentError before anything is done.
    void (CommandHandler::*run)(const CommandCall&, Reply);
  };

  CommandHandler(SpatialPlayer& player, MediaFramework& media, UiDispatcher& ui);

  // Every program command, in the order of the page's contract.
  static const std::array<Command, 9> kCommands;

 private:
  void capability(const CommandCall& call, Reply reply);
  void load(const CommandCall& call, Reply reply);
  void play(const CommandCall& call, Reply reply);
  void pause(const CommandCall& call, Reply reply);
  void stop(const CommandCall& call, Reply reply);
  void seek(const CommandCall& call, Reply reply);
  void setVolume(const CommandCall& call, Reply reply);
  void position(const CommandCall& call, Reply reply);
  void duration(const CommandCall& call, Reply reply);
  // The load step: must run on the UI thread, where the system player is built.
  CommandResult loadStep(const std::string& url, double position, double volume, bool autoplay);

  SpatialPlayer& player_;
  MediaFramework& media_;
  UiDispatcher& ui_;

};

// Adds the nine commands to the channel as the program's own. The handler must outlive the router.
void registerSpatialCommands(CommandRouter& router, CommandHandler& handler);

}  // namespace vaelo::host
