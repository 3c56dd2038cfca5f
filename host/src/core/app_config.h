#pragma once

// The application's identity, its main window and what its pages may call: fixed at build time.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qimu {

inline constexpr std::string_view kProductName = "栖木待办";
inline constexpr std::string_view kVersion = "0.2.8";
inline constexpr std::string_view kIdentifier = "app.qimu.todo";

// Pages are served from this origin only; local storage is keyed by it, so it never changes.
inline constexpr std::string_view kScheme = "qimu";
inline constexpr std::string_view kOrigin = "qimu://app";

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kBallLabel = "ball";
inline constexpr std::string_view kFatalPrefix = "启动栖木待办时出错";

struct WindowConfig {
    std::string label;
    std::string page;  // relative to the application's origin, e.g. "index.html"
    std::string title;
    int width = 800;
    int height = 600;
    int minWidth = 0;
    int minHeight = 0;
    std::optional<int> x;
    std::optional<int> y;
    bool decorations = true;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool resizable = true;
    bool focus = true;
    bool visible = true;
    bool shadow = true;
    bool round = false;  // the page draws a circle filling the window: nothing outside it shows
};

WindowConfig mainWindowSpec();

struct MenuItem {
    std::string id;
    std::string text;
};

std::vector<MenuItem> trayMenu();

// What the page of one window may ask of the host: operations of the table in operations.h, by
// name (a host command by its own name).
using AllowList = std::set<std::string, std::less<>>;
struct PageRights {
    bool everything = false;    // every operation of the table, present and future
    AllowList allowed;          // otherwise only these
    bool otherWindows = false;  // its window operations may name windows other than its own
    // The only event names it may emit, when given: a page that may emit everything could fake
    // the host's own events (a `qm:hotkey`) to the other windows.
    std::optional<AllowList> events;

    bool may(std::string_view operation) const { return everything || allowed.contains(operation); }
};

// Rights by window label, decided here and never by a page; a window without an entry gets none.
using RightsTable = std::map<std::string, PageRights, std::less<>>;
const RightsTable& pageRights();

}  // namespace qimu
