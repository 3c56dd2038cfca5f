#pragma once

// Which display protocol qimu speaks in a Wayland session. Through XWayland the global hotkeys
// (X11 key grabs), the floating ball's position and its staying on top work as on an X11
// desktop; natively on Wayland an application can do none of these itself. So XWayland is
// preferred wherever the session offers it; native Wayland runs when it does not, or when the
// user asks (QIMU_WAYLAND=1).

#include <optional>
#include <string>

namespace qimu {

struct SessionDisplays {
    bool wayland = false;                   // WAYLAND_DISPLAY is set
    bool x11 = false;                       // DISPLAY is set (on Wayland: XWayland)
    bool nativeAsked = false;               // QIMU_WAYLAND=1
    std::optional<std::string> gdkBackend;  // GDK_BACKEND as the user set it
};

// The GDK_BACKEND to set before GTK starts, or nothing to leave GTK's own choice.
std::optional<std::string> chooseGdkBackend(const SessionDisplays& session);

}  // namespace qimu
