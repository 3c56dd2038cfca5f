/*
 * Lets the first launch in a session own the application's bus name and serve an Activate method
 * at a fixed object path. A later launch fails to take the name, calls Activate on the owner and
 * reports false. The object is registered before the name is requested, so it is already there
 * when the name becomes visible.
 */
#include "single_instance.h"

#include <string>

#include "core/app_config.h"

namespace qimu::gtk {
namespace {

constexpr const char* kPath = "/app/qimu/todo";
constexpr const char* kInterfaceXml =
    "<node><interface name='app.qimu.todo'><method name='Activate'/></interface></node>";
// D-Bus RequestName values: the flag that refuses to wait in the owner queue, and the reply code
// for becoming the primary owner.
constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;

}  // namespace

bool SingleInstance::claim() {
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return true;
    const std::string name(kIdentifier);
    // Parsed once per process and shared by every claim.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    static const GDBusInterfaceVTable table = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
            GDBusMethodInvocation* invocation, gpointer self) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // The caller gets its reply before the handler runs, so a slow handler does not hold
            // up the second launch.
            if (auto& handler = static_cast<SingleInstance*>(self)->activate_) handler();
        },
        nullptr,
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(bus_.get(), kPath, info->interfaces[0],
                                                      &table, this, nullptr, nullptr);
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    guint32 result = kPrimaryOwner;
    // A failed RequestName call leaves result at kPrimaryOwner, so this launch carries on as the
    // only instance.
    if (reply) g_variant_get(reply.get(), "(u)", &result);
    if (result == kPrimaryOwner) return true;
    // The reply is not inspected; this launch reports false whether or not the running instance
    // answered within five seconds.
    GVariantPtr shown(g_dbus_connection_call_sync(bus_.get(), name.c_str(), kPath, name.c_str(),
                                                  "Activate", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    return false;
}

SingleInstance::~SingleInstance() {
    if (bus_ && registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
}

}  // namespace qimu::gtk
