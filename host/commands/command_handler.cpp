/*
 * Connects the nine spatial-player commands to their handlers and runs them against the player.
 * Most handlers read their arguments, call the player and reply at once. load instead builds a
 * step that must run on the UI thread: it runs the step directly when already there, or posts it
 * through the UI dispatcher otherwise. It then blocks the calling thread on a one-shot result
 * channel until the step reports. registerSpatialCommands walks the kCommands table and adds each
 * row to the router as a program command bound to this handler.
 */
#include "commands/command_handler.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace vaelo::host {
namespace {

// A channel that holds one result without a waiting reader. The sending side lives in the
// posted task; if the task is dropped without running, the channel closes.
struct ResultChannel {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<CommandResult> result;
  bool closed = false;

  void send(CommandResult r) {
    std::lock_guard lock(mutex);
    // Only the first result is kept; a later send still wakes waiters but cannot overwrite it.
    if (!result) result = std::move(r);
    ready.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    ready.notify_all();
  }
  CommandResult receive() {
    std::unique_lock lock(mutex);
    // Waits for a result or a close; a result sent before the close still wins, so send followed
    // by close returns the result.
    ready.wait(lock, [&] { return result.has_value() || closed; });
    if (result) return std::move(*result);
    return CommandError{"receiving on a closed channel"};
  }
};

class Sender {
 public:
  explicit Sender(std::shared_ptr<ResultChannel> channel) : channel_(std::move(channel)) {}
  Sender(Sender&& other) noexcept = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  // A Sender destroyed without sending, such as one held by a posted task that is discarded unrun,
  // closes the channel so receive stops waiting and returns the closed-channel error.
  ~Sender() {
    if (channel_) channel_->close();
  }
  void send(CommandResult r) {
    channel_->send(std::move(r));
    channel_->close();
    channel_.reset();
  }

 private:
  std::shared_ptr<ResultChannel> channel_;
};

}  // namespace

CommandHandler::CommandHandler(SpatialPlayer& player, MediaFramework& media, UiDispatcher& ui)
    : player_(player), media_(media), ui_(ui) {}

const std::array<CommandHandler::Command, 9> CommandHandler::kCommands{{
    {"atmos_capability", &CommandHandler::capability},
    {"atmos_load", &CommandHandler::load},
    {"atmos_play", &CommandHandler::play},
    {"atmos_pause", &CommandHandler::pause},
    {"atmos_stop", &CommandHandler::stop},
    {"atmos_seek", &CommandHandler::seek},
    {"atmos_set_volume", &CommandHandler::setVolume},
    {"atmos_position", &CommandHandler::position},
    {"atmos_duration", &CommandHandler::duration},
}};

void CommandHandler::capability(const CommandCall&, Reply reply) {
  // No device is examined: the host always offers its native renderer.
  reply(nlohmann::json{{"available", true}, {"renderer", "native"}});
}

void CommandHandler::play(const CommandCall&, Reply reply) {
  player_.play();
  reply(nullptr);
}

void CommandHandler::pause(const CommandCall&, Reply reply) {
  player_.pause();
  reply(nullptr);
}

void CommandHandler::stop(const CommandCall&, Reply reply) {
  player_.stop();
  reply(nullptr);
}

// requireNumber throws ArgumentError before seek runs when seconds is missing, null or not a
// number, and dispatch turns the throw into the rejection.
void CommandHandler::seek(const CommandCall& call, Reply reply) {
  player_.seek(requireNumber(call, "seconds"));
  reply(nullptr);
}

void CommandHandler::setVolume(const CommandCall& call, Reply reply) {
  player_.setVolume(requireNumber(call, "volume"));
  reply(nullptr);
}

void CommandHandler::position(const CommandCall&, Reply reply) { reply(player_.position()); }

void CommandHandler::duration(const CommandCall&, Reply reply) { reply(player_.duration()); }

void CommandHandler::load(const CommandCall& call, Reply reply) {
  // Every argument is read before anything happens, so a bad call changes nothing.
  std::string url = requireString(call, "url");
  double position = requireNumber(call, "position");
  double volume = requireNumber(call, "volume");
  bool autoplay = requireBool(call, "autoplay");

  auto channel = std::make_shared<ResultChannel>();
  auto sender = std::make_shared<Sender>(channel);
  // The step copies its arguments and shares the Sender, so it stays valid after load returns, and
  // its destruction closes the channel if it never runs.
  auto step = [this, sender, url, position, volume, autoplay] {
    CommandResult result = CommandError{"not on main thread"};
    try {
      result = loadStep(url, position, volume, autoplay);
    } catch (const std::exception& e) {
      result = CommandError{e.what()};
    }
    sender->send(std::move(result));
  };
  if (ui_.onUiThread()) {
    step();  // posting and then waiting here would wait for ourselves
  } else {
    try {
      ui_.post(std::move(step));
    } catch (const std::exception& e) {
      reply(CommandError{e.what()});
      return;
    }
  }
  sender.reset();  // from here only the posted step may hold the sending side
  // When the step ran inline the result is already present and receive returns at once; otherwise
  // this thread blocks until the UI thread sends or discards the step.
  reply(channel->receive());
}

CommandResult CommandHandler::loadStep(const std::string& url, double position, double volume, bool autoplay) {
  // A second guard so the player's load never runs off the UI thread; an error text from
  // player_.load becomes the rejection, and null JSON means success.
  if (!ui_.onUiThread()) return CommandError{"not on main thread"};
  if (auto error = player_.load(media_, url, position, volume, autoplay)) return CommandError{*error};
  return nlohmann::json(nullptr);
}

void registerSpatialCommands(CommandRouter& router, CommandHandler& handler) {
  // Each registered lambda holds the handler by reference and a copy of the member pointer, so
  // dispatch calls the matching member on this handler.
  for (const auto& command : CommandHandler::kCommands)
    router.add(std::string(command.name), CommandKind::Program, [&handler, run = command.run](const CommandCall& call, Reply reply) {
      (handler.*run)(call, std::move(reply));
    });
}

}  // namespace vaelo::host
