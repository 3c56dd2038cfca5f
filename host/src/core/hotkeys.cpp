#include "hotkeys.h"

#include <algorithm>
#include <cctype>

#include "shell.h"
#include "window_policy.h"

namespace qimu {
namespace {

std::optional<unsigned> modifierBit(std::string_view name) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "shift") return kShift;
    if (lower == "ctrl" || lower == "control") return kCtrl;
    if (lower == "alt" || lower == "option") return kAlt;
    if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command") return kSuper;
    return std::nullopt;
}

bool isKeyName(std::string_view key) {
    if (key.size() == 1) return std::isalnum(static_cast<unsigned char>(key[0]));
    if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3) {
        const auto digits = key.substr(1);
        if (!std::ranges::all_of(digits, [](unsigned char c) { return std::isdigit(c); }))
            return false;
        const int n = std::stoi(std::string(digits));
        return n >= 1 && n <= 24;
    }
    static constexpr std::string_view named[] = {"Space",  "Tab",  "Enter", "Escape", "Backspace",
                                                 "Delete", "Home", "End",   "PageUp", "PageDown",
                                                 "Up",     "Down", "Left",  "Right",  "Insert"};
    return std::ranges::find(named, key) != std::end(named);
}

}  // namespace

std::variant<Accelerator, std::string> parseAccelerator(std::string_view text) {
    Accelerator result;
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto bit = modifierBit(parts[i]);
        if (!bit) return "未知的修饰键“" + std::string(parts[i]) + "”";
        result.modifiers |= *bit;
    }
    const std::string_view key = parts.back();
    if (key.empty()) return "缺少按键";
    if (!isKeyName(key)) return "未知的按键“" + std::string(key) + "”";
    result.key = key.size() == 1 ? std::string(1, static_cast<char>(std::tolower(key[0])))
                                 : std::string(key);
    return result;
}

Json toJson(const std::vector<ShortcutStatus>& list) {
    Json array = Json::array();
    for (const auto& s : list) {
        Json row = Json::object();
        row["key"] = s.key;
        row["ok"] = s.ok;
        row["reason"] = s.reason;
        array.push_back(std::move(row));
    }
    return array;
}

std::vector<ShortcutStatus> registerHotkeys(
    HotkeyGrabber& grabber, const std::function<void(std::string_view action)>& onPress) {
    grabber.unregisterAll();
    std::vector<ShortcutStatus> result;
    for (const auto& row : HOTKEYS) {
        ShortcutStatus status{std::string(row.accelerator), false, {}};
        auto parsed = parseAccelerator(row.accelerator);
        if (auto* reason = std::get_if<std::string>(&parsed)) {
            status.reason = "键位无法解析：" + *reason;
        } else {
            const std::string_view action = row.action;
            auto error = grabber.grab(std::get<Accelerator>(parsed), [onPress, action](bool down) {
                if (down) onPress(action);
            });
            status.ok = !error;
            if (error) status.reason = error->empty() ? "注册失败" : *error;
        }
        result.push_back(std::move(status));
    }
    return result;
}

std::vector<ShortcutStatus> shortcutStatus(HotkeyGrabber& grabber) {
    std::vector<ShortcutStatus> result;
    for (const auto& row : HOTKEYS) {
        const auto parsed = parseAccelerator(row.accelerator);
        const auto* accelerator = std::get_if<Accelerator>(&parsed);
        ShortcutStatus status{std::string(row.accelerator), false, {}};
        status.ok = accelerator != nullptr && grabber.isRegistered(*accelerator);
        if (accelerator && !status.ok) status.reason = grabber.reasonNotRegistered(*accelerator);
        result.push_back(std::move(status));
    }
    return result;
}

void handleHotkey(Shell& shell, std::string_view action) {
    if (action == "open-window") {
        toggleMainWindow(shell);
        return;
    }
    shell.emit(std::nullopt, "qm:hotkey", Json(std::string(action)));
}

}  // namespace qimu
