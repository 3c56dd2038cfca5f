#pragma once

// Global hotkeys on native Wayland, where no application may grab keys itself: the desktop
// portal's GlobalShortcuts interface, where the session offers it. The portal answers
// asynchronously (and may ask the user first), so the hotkeys are bound together once the rows
// are in, and each row reports "waiting" until the desktop's answer is known. Without the
// portal every row reports why nothing can be registered.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hotkeys.h"
#include "gobject_ptr.h"

namespace qimu::gtk {

class PortalHotkeys final : public HotkeyGrabber {
  public:
    PortalHotkeys();
    ~PortalHotkeys() override;
    PortalHotkeys(const PortalHotkeys&) = delete;
    PortalHotkeys& operator=(const PortalHotkeys&) = delete;

    void unregisterAll() override;
    std::optional<std::string> grab(const Accelerator& accelerator, Handler handler) override;
    bool isRegistered(const Accelerator& accelerator) override;
    std::string reasonNotRegistered(const Accelerator& accelerator) override;

  private:
    struct Row {
        Accelerator accelerator;
        std::string id;  // the portal's shortcut id
        Handler handler;
        bool bound = false;
    };
    enum class State { Unavailable, Collecting, Asking, Answered };

    using Done = void (PortalHotkeys::*)(guint32 code, GVariant* results);
    // One portal request: calls `method` with the parameters made of `options` (to which it adds
    // a fresh handle_token), and runs `done` with the code and results of its Response.
    void request(const char* method, GVariantBuilder* options,
                 const std::function<GVariant*(GVariant*)>& parameters, Done done);
    void bind();
    void onSession(guint32 code, GVariant* results);
    void onBound(guint32 code, GVariant* results);
    void closeSession();
    static void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* parameters, gpointer self);
    static void onShortcut(GDBusConnection*, const char*, const char*, const char*,
                           const char* signal, GVariant* parameters, gpointer self);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancel_;
    State state_ = State::Unavailable;
    std::string unavailable_;  // why nothing can be registered in this session
    std::string refused_;      // why the desktop did not bind the rows it left out
    std::vector<Row> rows_;
    std::string session_;
    std::string pendingHandle_;
    Done pendingDone_ = nullptr;
    guint bindSource_ = 0;
    guint responseSubscription_ = 0;
    guint shortcutSubscription_ = 0;
    unsigned tokens_ = 0;
};

}  // namespace qimu::gtk
