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
         {.everything = true, .allowed = {}, .otherWindows = true, .events = std::nullopt}},
        // The floating ball paints what the main page sends, asks for the main window through an
        // event and lets the window manager move it; it never touches another window.
        {std::string(kBallLabel),
         {.everything = false,
          .allowed = {"event.emit", "event.listen", "event.unlisten", "window.startDragging"},
          .otherWindows = false,
          .events = AllowList{"qm:ball-open-main"}}},
    };
    return table;
}

}  // namespace qimu
