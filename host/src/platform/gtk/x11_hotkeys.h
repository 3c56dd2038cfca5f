#pragma once

// Global hotkeys as X11 key grabs on the root window.

#include <gdk/gdk.h>

#include <vector>

#include "core/hotkeys.h"

namespace qimu::gtk {

class X11Hotkeys final : public HotkeyGrabber {
  public:
    X11Hotkeys();
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    void unregisterAll() override;
    std::optional<std::string> grab(const Accelerator& accelerator, Handler handler) override;
    bool isRegistered(const Accelerator& accelerator) override;

  private:
    struct Grab {
        Accelerator accelerator;
        unsigned keycode;
        unsigned modifiers;
        Handler handler;
        bool down = false;
    };
    static GdkFilterReturn onEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);

    GdkDisplay* display_ = nullptr;  // null when the session has no X11 display
    GdkWindow* root_ = nullptr;
    std::vector<Grab> grabs_;
};

}  // namespace qimu::gtk
