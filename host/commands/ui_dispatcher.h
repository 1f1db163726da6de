#pragma once
#include <functional>

namespace vaelo::host {

// Runs work on the thread that owns the window and the system objects. Commands that
// arrive elsewhere (or must reach the platform's player, menus, windows) post through it.
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Queues fn to run on the UI thread; safe to call from any thread.
  virtual void post(std::function<void()> fn) = 0;
  virtual bool onUiThread() const = 0;
};

}  // namespace vaelo::host
