#pragma once

// One qimu per desktop session: two would fight over the hotkeys and write the same local
// storage. A second launch asks the running one to show its main window and ends.

#include <gio/gio.h>

#include <functional>

#include "gobject_ptr.h"

namespace qimu::gtk {

class SingleInstance {
  public:
    // Claims the application's name on the session bus. False when another qimu holds it; that
    // one has then been asked to show its main window. Without a session bus, always true.
    bool claim();
    // Called on the main thread when a later launch asks for the window.
    void onActivate(std::function<void()> handler) { activate_ = std::move(handler); }
    ~SingleInstance();

  private:
    GObjectPtr<GDBusConnection> bus_;
    guint registration_ = 0;
    std::function<void()> activate_;
};

}  // namespace qimu::gtk
