#pragma once
#include <gtk/gtk.h>

#include <string>

namespace vaelo::host::linux_platform {

// The program's icon at `size` pixels from the PNGs compiled in (a new reference; null only
// if the image cannot be read).
GdkPixbuf* programIconPixbuf(int size);

// Gives the window the icon in the sizes a window manager asks for.
void setWindowIcon(GtkWindow* window);

// The About box: icon, name, version and the components the program is built on.
void showAboutDialog(GtkWindow* parent, const std::string& name, const std::string& version);

}  // namespace vaelo::host::linux_platform
