#pragma once
#include <thread>

#include "commands/ui_dispatcher.h"

namespace vaelo::host::linux_platform {

// Posts work to the default GLib main context, which the GTK main loop runs.
// Construct it on the UI thread.
class GlibUiDispatcher final : public UiDispatcher {
 public:
  GlibUiDispatcher() : uiThread_(std::this_thread::get_id()) {}
  void post(std::function<void()> fn) override;
  bool onUiThread() const override { return std::this_thread::get_id() == uiThread_; }

 private:
  std::thread::id uiThread_;
};

}  // namespace vaelo::host::linux_platform
