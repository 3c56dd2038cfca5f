#pragma once

// The global hotkey table, its registration and the handler of its presses.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace qimu {

class Shell;

struct HotkeyRow {
    std::string_view accelerator;
    std::string_view action;
};

inline constexpr HotkeyRow HOTKEYS[] = {
    {"Alt+H", "open-window"},
    {"Alt+N", "quick-task"},
    {"Alt+B", "quick-note"},
    {"Ctrl+M", "toggle-mode"},
};

enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8 };

// A parsed accelerator: modifier bits and one key name ("h", "F5", "space").
struct Accelerator {
    unsigned modifiers = 0;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// Parses "Alt+H"; on failure returns the reason (without the "键位无法解析：" prefix).
std::variant<Accelerator, std::string> parseAccelerator(std::string_view text);

struct ShortcutStatus {
    std::string key;
    bool ok = false;
    std::string reason;
};

Json toJson(const std::vector<ShortcutStatus>& list);

// System-wide key grabs of this application.
class HotkeyGrabber {
  public:
    using Handler = std::function<void(bool pressed)>;
    virtual ~HotkeyGrabber() = default;
    virtual void unregisterAll() = 0;
    // Returns the failure's description, or nothing on success.
    virtual std::optional<std::string> grab(const Accelerator& accelerator, Handler handler) = 0;
    virtual bool isRegistered(const Accelerator& accelerator) = 0;
    // Why an unregistered hotkey is not, where the grabber can still tell (on Wayland: no way to
    // register, or the desktop's answer); empty where it cannot, as an X11 grab once failed.
    virtual std::string reasonNotRegistered(const Accelerator&) { return {}; }
};

// Removes this application's grabs, then registers every row; one failure never stops the others.
std::vector<ShortcutStatus> registerHotkeys(
    HotkeyGrabber& grabber, const std::function<void(std::string_view action)>& onPress);

// Asks the grabber afresh; a row's reason is what the grabber can still tell (mostly nothing).
std::vector<ShortcutStatus> shortcutStatus(HotkeyGrabber& grabber);

// What a press of a registered hotkey does.
void handleHotkey(Shell& shell, std::string_view action);

}  // namespace qimu
