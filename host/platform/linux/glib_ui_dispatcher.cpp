/*
 * Runs a callable on the default GLib main context, the one the GTK loop serves.
 */
#include "platform/linux/glib_ui_dispatcher.h"

#include <glib.h>

#include <memory>

namespace vaelo::host::linux_platform {

void GlibUiDispatcher::post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));  // owned by the idle source below
  // The callback runs once, returning G_SOURCE_REMOVE, and the destroy notify deletes the task
  // afterwards.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vaelo::host::linux_platform
