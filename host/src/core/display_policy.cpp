#include "display_policy.h"

namespace qimu {

std::optional<std::string> chooseGdkBackend(const SessionDisplays& session) {
    if (session.gdkBackend) return std::nullopt;  // the user's own choice stands
    if (!session.wayland) return std::nullopt;    // X11 only
    if (session.nativeAsked) return "wayland";
    if (session.x11) return "x11";  // XWayland
    return std::nullopt;            // Wayland without XWayland: GTK's Wayland backend
}

}  // namespace qimu
