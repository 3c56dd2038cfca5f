#include "app_config.h"

namespace qimu {

WindowConfig mainWindowSpec() {
    WindowConfig config;
    config.label = std::string(kMainLabel);
    config.page = "index.html";
    config.title = std::string(kProductName);
    config.width = 1200;
    config.height = 800;
    config.minWidth = 960;
    config.minHeight = 640;
    config.decorations = false;
    return config;
}

std::vector<MenuItem> trayMenu() { return {{"show", "显示主窗口"}, {"quit", "退出"}}; }

const RightsTable& pageRights() {
    static const RightsTable table = {
        // The main page runs the whole application.
        {std::string(kMainLabel),
         {.allowed =
              {// window
               "window:show", "window:hide", "window:close", "window:minimize", "window:unminimize",
               "window:toggle-maximize", "window:start-dragging", "window:set-focus",
               "window:set-always-on-top", "window:set-position", "window:set-size",
               "window:is-visible", "window:is-focused", "window:is-minimized",
               "window:is-maximized", "window:is-always-on-top", "window:outer-position",
               "window:outer-size", "window:scale-factor", "window:title", "window:get",
               "window:list",
               // web view
               "webview:create",
               // events
               "event:emit", "event:emit-to", "event:listen", "event:unlisten",
               // application
               "app:version", "app:name", "app:identifier",
               // dialogs, clipboard, launch at login
               "dialog:save", "dialog:open", "dialog:message", "clipboard:read-text",
               "clipboard:write-text", "autostart:enable", "autostart:disable",
               "autostart:is-enabled",
               // host commands
               "command:secure_get", "command:secure_set", "command:secure_delete",
               "command:open_external", "command:write_export_file", "command:shortcut_status",
               "command:reset_shortcuts", "command:mirror_write", "command:mirror_piece",
               "command:mirror_read", "command:app_quit_ready"},
          .otherWindows = true,
          .events = std::nullopt}},
        // The floating ball paints what the main page sends, asks for the main window through an
        // event and lets the window manager move it; it never touches another window.
        {std::string(kBallLabel),
         {.allowed = {"event:emit", "event:listen", "event:unlisten", "window:start-dragging"},
          .otherWindows = false,
          .events = AllowList{"qm:ball-open-main"}}},
    };
    return table;
}

}  // namespace qimu
