#include "core/display_policy.h"

#include <gtest/gtest.h>

namespace qimu::testing {
namespace {

TEST(DisplayPolicy, XWaylandIsPreferredUnlessAbsentOrNativeIsAsked) {
    struct Case {
        SessionDisplays session;
        std::optional<std::string> backend;
    } cases[] = {
        {{.wayland = false, .x11 = true, .nativeAsked = false, .gdkBackend = {}}, {}},
        {{.wayland = true, .x11 = true, .nativeAsked = false, .gdkBackend = {}}, "x11"},
        {{.wayland = true, .x11 = false, .nativeAsked = false, .gdkBackend = {}}, {}},
        {{.wayland = true, .x11 = true, .nativeAsked = true, .gdkBackend = {}}, "wayland"},
        // No Wayland to run on natively: X11 whatever was asked.
        {{.wayland = false, .x11 = true, .nativeAsked = true, .gdkBackend = {}}, {}},
        // The user's own GDK_BACKEND is never overridden.
        {{.wayland = true, .x11 = true, .nativeAsked = false, .gdkBackend = "wayland"}, {}},
        {{.wayland = true, .x11 = true, .nativeAsked = true, .gdkBackend = "x11"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseGdkBackend(c.session), c.backend)
            << c.session.wayland << c.session.x11 << c.session.nativeAsked;
}

}  // namespace
}  // namespace qimu::testing
