/*
 * Decodes the compiled-in program icon PNGs into GdkPixbufs and uses them for window icons and for
 * the About dialog. `programIconPixbuf` is the single decoder; `setWindowIcon` gathers it at seven
 * sizes, and the About box uses a 128-pixel logo and the same icon list.
 */
#include "platform/linux/program_icon.h"

#include "app/components.h"
#include "app/desktop_entry.h"

namespace vaelo::host::linux_platform {

GdkPixbuf* programIconPixbuf(int size) {
  std::string_view png = programIconPng(size);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  // The loader owns the pixbuf it returns, so a same-size image gets its own reference before the
  // loader is released. Any other width is scaled to size×size, which yields a new pixbuf. On a
  // failed write the loader is still closed before it is unreffed. Either way the caller gets one
  // reference, or null.
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader)) {
      image = gdk_pixbuf_get_width(loaded) == size ? GDK_PIXBUF(g_object_ref(loaded))
                                                   : gdk_pixbuf_scale_simple(loaded, size, size, GDK_INTERP_BILINEAR);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

void setWindowIcon(GtkWindow* window) {
  GList* icons = nullptr;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    if (GdkPixbuf* icon = programIconPixbuf(size)) icons = g_list_append(icons, icon);
  // The window takes its own references to the icons, so the list and our references are freed
  // right after.
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

void showAboutDialog(GtkWindow* parent, const std::string& name, const std::string& version) {
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, name.c_str());
  gtk_about_dialog_set_version(dialog, version.c_str());
  if (GdkPixbuf* logo = programIconPixbuf(128)) {
    gtk_about_dialog_set_logo(dialog, logo);
    // The dialog holds its own reference to the logo, so ours is released here.
    g_object_unref(logo);
  }
  setWindowIcon(GTK_WINDOW(about));
  gtk_about_dialog_set_comments(dialog, "Built on open-source components · see “License”");
  gtk_about_dialog_set_license_type(dialog, GTK_LICENSE_CUSTOM);
  gtk_about_dialog_set_license(dialog, componentNotice().c_str());
  gtk_about_dialog_set_wrap_license(dialog, TRUE);
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  // This blocks in a nested loop until the dialog is closed, and the dialog is destroyed only
  // after that.
  gtk_dialog_run(GTK_DIALOG(about));
  gtk_widget_destroy(about);
}

}  // namespace vaelo::host::linux_platform
