#include "window_policy.h"

namespace qimu {

void toggleMainWindow(Shell& shell) {
    const std::string main(kMainLabel);
    if (!shell.hasWindow(main)) return;
    if (shell.isVisible(main).value_or(false)) {
        shell.perform(main, WindowAction::Hide);
        shell.setDockPresence(false);
    } else {
        showMainWindow(shell);
    }
}

void showMainWindow(Shell& shell) {
    const std::string main(kMainLabel);
    if (!shell.hasWindow(main)) return;
    shell.setDockPresence(true);
    shell.perform(main, WindowAction::Show);
    shell.perform(main, WindowAction::SetFocus);
}

void performForPage(Shell& shell, const std::string& label, WindowAction action) {
    if (label == kMainLabel && (action == WindowAction::Show || action == WindowAction::SetFocus))
        shell.setDockPresence(true);
    shell.perform(label, action);
}

void handleCloseRequest(Shell& shell, const std::string& label) {
    // The platform has already prevented the close; the window and its page stay alive.
    shell.perform(label, WindowAction::Hide);
    // Here the "Dock presence" is the main window's task-bar entry: closing the ball while the
    // main window is on screen (or minimized) must not take that window out of the task bar.
    const std::string main(kMainLabel);
    if (label == main || !shell.hasWindow(main) ||
        shell.query(main, WindowQuery::IsVisible) != true)
        shell.setDockPresence(false);
}

void handleTrayClick(Shell& shell, const TrayClick& click) {
    if (click.button == TrayButton::Primary && click.released && !click.doubleClick)
        toggleMainWindow(shell);
}

void handleTrayMenu(Shell& shell, QuitHandshake& quitting, const std::string& itemId) {
    if (itemId == "show") toggleMainWindow(shell);
    if (itemId == "quit") quitting.request();
}

}  // namespace qimu
