#pragma once

// How the host reacts to the tray, to close requests and to the main-window toggle.

#include <string>

#include "quit_handshake.h"
#include "shell.h"

namespace qimu {

// Hides a visible main window (taking it out of the task bar), otherwise shows and focuses it.
void toggleMainWindow(Shell& shell);

// Puts the main window back in the task bar, shows and focuses it (a second launch does this).
void showMainWindow(Shell& shell);

// A window action asked for by a page. Showing or focusing the main window also puts it back in
// the task bar, which a close took it out of.
void performForPage(Shell& shell, const std::string& label, WindowAction action);

// Every close request of every window only hides that window.
void handleCloseRequest(Shell& shell, const std::string& label);

void handleTrayClick(Shell& shell, const TrayClick& click);
void handleTrayMenu(Shell& shell, QuitHandshake& quitting, const std::string& itemId);

}  // namespace qimu
