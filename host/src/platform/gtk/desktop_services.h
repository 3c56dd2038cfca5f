#pragma once

// Dialogs, clipboard and launch at login, as GTK and the XDG conventions provide them.

#include <gtk/gtk.h>

#include "core/shell.h"

namespace qimu::gtk {

// Save answers a path or null, open a path, a list of paths or null, message null.
void showDialog(GtkWindow* parent, DialogKind kind, const Json& options, Reply reply);

void readClipboardText(Reply reply);

// Launch at login through an XDG autostart entry in the user's configuration folder.
Result autostartEntry(AutostartAction action);

}  // namespace qimu::gtk
