#pragma once

// What the display GTK opened can do: an X11 display (XWayland too) lets an application grab
// keys, place its windows and keep one on top; native Wayland leaves all three to the compositor.

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace qimu::gtk {

inline bool isX11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace qimu::gtk
