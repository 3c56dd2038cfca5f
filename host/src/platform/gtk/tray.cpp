/*
 * Puts the application's icon and menu in the desktop panel over the session bus. It exports a
 * StatusNotifierItem object and a dbusmenu object, owns a per-process item name, and registers
 * that name with the StatusNotifierWatcher whenever the watcher appears. While no watcher is
 * present, or when there is no session bus at all, a GtkStatusIcon stands in. Both routes share
 * the GtkMenu built at construction and the items_ list, whose index plus one is the dbusmenu id,
 * and both report clicks and chosen menu ids through events_. D-Bus callbacks receive the Tray as
 * user data, so it must outlive its registrations, which the destructor removes.
 */
#include "tray.h"

#include <unistd.h>

#include <algorithm>

namespace qimu::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// Shown only if the embedded icon could not be decoded.
constexpr const char* kFallbackIconName = "application-x-executable";

constexpr const char* kInterfaces = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Parsed once per process and never freed. interfaces[0] is the item interface and interfaces[1]
// the menu interface, in the order of the XML above.
GDBusNodeInfo* interfaces() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    return info;
}

// One ARGB32 image in network byte order, as the StatusNotifierItem protocol wants it.
GVariant* pixmap(GdkPixbuf* source, int size) {
    // Scales to size by size. add_alpha then guarantees four bytes per pixel, so the x * 4 offset
    // below holds even for a source without alpha.
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR));
    GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_get_pixels(rgba.get());
    std::vector<guchar> argb;
    argb.reserve(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Rows are addressed through the rowstride because it may include padding. Each R, G,
            // B, A pixel is reordered to A, R, G, B, so a 22-pixel image yields 22 * 22 * 4 = 1936
            // bytes.
            const guchar* p = pixels + y * stride + x * 4;
            argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
        }
    // The bytes are copied into the variant, so argb may go out of scope. The floating result is
    // taken over by whoever receives it.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    return g_variant_new("(ii@ay)", size, size, bytes);
}

}  // namespace

// Builds the GtkMenu once from the item list. Each entry carries its item id as a copied string
// freed together with the entry, so the activate handler reports the id without needing an index.
Tray::Tray(GdkPixbuf* icon, const std::vector<MenuItem>& menu, TrayEvents events)
    : icon_(icon ? retain(icon) : nullptr), items_(menu), events_(std::move(events)) {
    GtkWidget* widget = gtk_menu_new();
    // g_object_ref_sink turns the floating reference into the one held by menu_; the destructor
    // destroys the widget.
    menu_.reset(GTK_WIDGET(g_object_ref_sink(widget)));
    for (const auto& item : items_) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data_full(G_OBJECT(entry), "qimu-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer self) {
                             const auto* id = static_cast<const char*>(
                                 g_object_get_data(G_OBJECT(entry), "qimu-id"));
                             static_cast<Tray*>(self)->events_.menu(id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), entry);
    }
    gtk_widget_show_all(menu_.get());
}

// Tries the panel route first. If the bus objects cannot be exported, the fallback icon is shown
// at once and stays, because no watcher is watched in that case.
std::unique_ptr<Tray> Tray::create(GdkPixbuf* icon, const std::vector<MenuItem>& menu,
                                   TrayEvents events) {
    auto tray = std::make_unique<Tray>(icon, menu, std::move(events));
    if (!tray->exportOnBus()) tray->showFallbackIcon(true);  // no session bus: XEmbed only
    return tray;
}

// The name watch is removed before the fallback icon is hidden, so no later vanished callback can
// create a new icon or reach this Tray. The flush pushes the unregistering and the name release
// out to the bus before returning.
Tray::~Tray() {
    if (watcher_) g_bus_unwatch_name(watcher_);
    if (nameOwner_) g_bus_unown_name(nameOwner_);
    if (bus_ && itemRegistration_)
        g_dbus_connection_unregister_object(bus_.get(), itemRegistration_);
    if (bus_ && menuRegistration_)
        g_dbus_connection_unregister_object(bus_.get(), menuRegistration_);
    if (bus_) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    showFallbackIcon(false);
    if (menu_) gtk_widget_destroy(menu_.get());
}

// Returns false when there is no session bus or when either object fails to register. The menu
// object is tried only after the item object is registered, and the name is owned and the watcher
// watched only when both succeed.
bool Tray::exportOnBus() {
    ErrorOut err;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
    if (!bus_) return false;
    static const GDBusInterfaceVTable itemTable = {onItemCall, onItemProperty, nullptr, {}};
    static const GDBusInterfaceVTable menuTable = {onMenuCall, onMenuProperty, nullptr, {}};
    itemRegistration_ = g_dbus_connection_register_object(
        bus_.get(), kItemPath, interfaces()->interfaces[0], &itemTable, this, nullptr, err.out());
    if (itemRegistration_)
        menuRegistration_ =
            g_dbus_connection_register_object(bus_.get(), kMenuPath, interfaces()->interfaces[1],
                                              &menuTable, this, nullptr, err.out());
    if (!menuRegistration_) return false;
    // For example, process 4242 gets org.kde.StatusNotifierItem-4242-1.
    busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    nameOwner_ =
        g_bus_own_name_on_connection(bus_.get(), busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     nullptr, nullptr, nullptr, nullptr);
    // Appearing and vanishing watchers move the icon between the panel and the XEmbed tray.
    watcher_ =
        g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       onWatcherAppeared, onWatcherVanished, this, nullptr);
    // GIO reports the watcher's current state through one of the two callbacks once watching
    // starts, so without a running watcher the fallback icon appears through onWatcherVanished.
    return true;
}

// Works in both directions without harm: hiding clears any icon, and showing returns early if one
// exists, so the watcher callbacks can call it repeatedly.
void Tray::showFallbackIcon(bool show) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!show) {
        if (statusIcon_) gtk_status_icon_set_visible(GTK_STATUS_ICON(statusIcon_.get()), FALSE);
        statusIcon_.reset();
        return;
    }
    if (statusIcon_) return;
    // Uses the decoded icon when there is one, otherwise the theme icon named by
    // kFallbackIconName.
    GtkStatusIcon* icon = icon_ ? gtk_status_icon_new_from_pixbuf(icon_.get())
                                : gtk_status_icon_new_from_icon_name(kFallbackIconName);
    gtk_status_icon_set_has_tooltip(icon, FALSE);
    // Any button other than primary or secondary is reported as Middle. GTK delivers a
    // double-click as an extra 2BUTTON_PRESS event after the single presses, and only that event
    // is flagged doubleClick. Returning FALSE lets GTK carry on with its own handling of the
    // event.
    const auto onButton = +[](GtkStatusIcon*, GdkEventButton* event, gpointer self) -> gboolean {
        TrayClick click;
        click.button = event->button == GDK_BUTTON_PRIMARY     ? TrayButton::Primary
                       : event->button == GDK_BUTTON_SECONDARY ? TrayButton::Secondary
                                                               : TrayButton::Middle;
        click.released = event->type == GDK_BUTTON_RELEASE;
        click.doubleClick = event->type == GDK_2BUTTON_PRESS;
        static_cast<Tray*>(self)->events_.click(click);
        return FALSE;
    };
    g_signal_connect(icon, "button-press-event", G_CALLBACK(onButton), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(onButton), this);
    g_signal_connect(
        icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
            gtk_menu_popup_at_pointer(GTK_MENU(static_cast<Tray*>(self)->menu_.get()), nullptr);
        }),
        this);
    // statusIcon_ takes over the new icon's reference, so resetting it releases the icon.
    statusIcon_.reset(G_OBJECT(icon));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Anchors the menu to a 1 by 1 rectangle on the root window at the screen point the panel sent, so
// the menu opens with its top-left corner there.
void Tray::popupMenu(int x, int y) {
    GdkWindow* root = gdk_get_default_root_window();
    const GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_.get()), root, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Registers the item by its bus name. The call is sent without waiting for a reply. The fallback
// icon is hidden right away, since the panel now shows the item.
void Tray::onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", tray->busName_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    tray->showFallbackIcon(false);
}

// Runs when a running watcher exits, and once at start when no watcher is running.
void Tray::onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<Tray*>(self)->showFallbackIcon(true);
}

void Tray::onItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    // Every item method gets an empty reply before any action, so the panel never waits on the
    // handlers. Scroll is accepted and ignored.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_str_equal(method, "Activate")) {
        // Activate is reported as a Primary click and SecondaryActivate as a Middle click.
        tray->events_.click({TrayButton::Primary, true, false});
    } else if (g_str_equal(method, "SecondaryActivate")) {
        tray->events_.click({TrayButton::Middle, true, false});
    } else if (g_str_equal(method, "ContextMenu")) {
        gint x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        tray->popupMenu(x, y);
    }
}

// Offers the icon at four sizes so the panel can pick the one closest to its own.
GVariant* Tray::iconPixmaps() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (int size : {22, 32, 48, 64})
        g_variant_builder_add_value(&builder, pixmap(icon_.get(), size));
    return g_variant_builder_end(&builder);
}

GVariant* Tray::onItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string("app.qimu.todo");
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return tray->iconPixmaps();
    // Empty when a decoded icon exists, so the panel falls back to IconPixmap instead of a theme
    // lookup.
    if (name == "IconName") return g_variant_new_string(tray->icon_ ? "" : kFallbackIconName);
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    // The (icon name, pixmaps, title, text) tuple, left entirely empty.
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "",
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), "", "");
    return g_variant_new_string("");  // Title, IconName, AttentionIconName: none
}

// Menu ids: 0 is the root, item i of the menu has id i + 1.
GVariant* Tray::menuItemProperties(int id) const {
    // For example, id 2 reads items_[1]. The caller must keep id within 0 to items_.size(), as the
    // valid check in onMenuCall does.
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        // The root only advertises that it has children shown as a submenu.
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
        g_variant_builder_add(
            &props, "{sv}", "label",
            g_variant_new_string(items_[static_cast<size_t>(id - 1)].text.c_str()));
        g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
}

// Only the root lists children, one nested layout per item; items are leaves with empty child
// arrays. With two items: (0, {children-display}, [<(1, {label, enabled, visible}, [])>, <(2, {…},
// [])>]).
GVariant* Tray::menuItemLayout(int id) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0)
        for (size_t i = 0; i < items_.size(); ++i)
            g_variant_builder_add(&children, "v", menuItemLayout(static_cast<int>(i) + 1));
    return g_variant_new("(i@a{sv}@av)", id, menuItemProperties(id),
                         g_variant_builder_end(&children));
}

void Tray::onMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    const int count = static_cast<int>(tray->items_.size());
    // Accepts the root id 0 as well as every item id.
    const auto valid = [count](int id) { return id >= 0 && id <= count; };
    const std::string name = method;
    if (name == "GetLayout") {
        gint parent = 0, depth = 0;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
        // The requested depth and property names are ignored; the whole subtree is always
        // returned. The revision stays 1 because the menu never changes after construction.
        if (!valid(parent))
            return g_dbus_method_invocation_return_dbus_error(
                invocation, "com.canonical.dbusmenu.Error.InvalidId", "unknown id");
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", 1u, tray->menuItemLayout(parent)));
    }
    // Unknown ids are left out of the answer rather than failing the whole call.
    if (name == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai@as)", &ids, nullptr);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        gint id = 0;
        while (g_variant_iter_next(ids, "i", &id))
            if (valid(id))
                g_variant_builder_add(&result, "(i@a{sv})", id, tray->menuItemProperties(id));
        g_variant_iter_free(ids);
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    }
    if (name == "GetProperty") {
        gint id = 0;
        const gchar* prop = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &prop);
        // An invalid id is looked up in an empty dictionary, so it ends in the InvalidProperty
        // error rather than InvalidId. ref_sink lets props own the floating result.
        GVariantPtr props(g_variant_ref_sink(
            valid(id) ? tray->menuItemProperties(id)
                      : g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        GVariant* value = g_variant_lookup_value(props.get(), prop, nullptr);
        if (!value)
            return g_dbus_method_invocation_return_dbus_error(
                invocation, "com.canonical.dbusmenu.Error.InvalidProperty", "unknown property");
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }
    // Nothing is built lazily, so no update is ever needed and no id is reported as failing.
    if (name == "AboutToShow")
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    if (name == "AboutToShowGroup")
        return g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                          g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    // Event and EventGroup: answer first, then act (quitting tears the tray down).
    std::vector<int> clicked;
    // Only clicked events count. The root id 0 and out-of-range ids are dropped when the collected
    // ids are dispatched.
    if (name == "Event") {
        gint id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
        if (g_str_equal(event, "clicked")) clicked.push_back(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        gint id = 0;
        const gchar* event = nullptr;
        while (g_variant_iter_next(events, "(i&s@vu)", &id, &event, nullptr, nullptr))
            if (g_str_equal(event, "clicked")) clicked.push_back(id);
        g_variant_iter_free(events);
        // Answered with no id errors, even for ids that do not exist.
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        return g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
    }
    // Dispatched after the reply. An id maps back to an item by subtracting one, so id 1 reports
    // items_[0].id.
    for (int id : clicked)
        if (id >= 1 && id <= count)
            tray->events_.menu(tray->items_[static_cast<size_t>(id - 1)].id);
}

GVariant* Tray::onMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer) {
    const std::string name = property;
    // Version 3 of the dbusmenu protocol, with left-to-right text and a normal menu status.
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace qimu::gtk
