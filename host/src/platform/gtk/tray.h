#pragma once

// The tray icon: a StatusNotifierItem with a DBusMenu on the session bus, which current Linux
// panels host, and an XEmbed status icon while no StatusNotifierWatcher is running.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell.h"
#include "gobject_ptr.h"

namespace qimu::gtk {

struct TrayEvents {
    std::function<void(const TrayClick&)> click;
    std::function<void(const std::string& itemId)> menu;
};

class Tray {
  public:
    // Never fails: without a session bus (or the embedded icon) it falls back to what works.
    static std::unique_ptr<Tray> create(GdkPixbuf* icon, const std::vector<MenuItem>& menu,
                                        TrayEvents events);
    Tray(GdkPixbuf* icon, const std::vector<MenuItem>& menu, TrayEvents events);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

  private:
    bool exportOnBus();
    void showFallbackIcon(bool show);
    void popupMenu(int x, int y);

    static void onItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError**, gpointer self);
    static void onMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* onMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError**, gpointer self);
    static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self);

    GVariant* menuItemLayout(int id) const;
    GVariant* menuItemProperties(int id) const;
    GVariant* iconPixmaps() const;

    GObjectPtr<GdkPixbuf> icon_;
    std::vector<MenuItem> items_;
    TrayEvents events_;
    std::string busName_;
    GObjectPtr<GDBusConnection> bus_;
    guint itemRegistration_ = 0, menuRegistration_ = 0, nameOwner_ = 0, watcher_ = 0;
    GObjectPtr<GtkWidget> menu_;
    GObjectPtr<GObject> statusIcon_;
};

}  // namespace qimu::gtk
