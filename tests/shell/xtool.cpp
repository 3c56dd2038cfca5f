// Test helper for the real-shell tests, acting as "another X client" or a panel:
//   qimu-xtool close <window-id>     ask a window to close, as a window manager's close button does
//   qimu-xtool grab <keysym> <mods>  hold a key grab (mods: ctrl, alt, shift joined by +) until
//                                    standard input closes; prints "grabbed" or "failed"
//   qimu-xtool watcher               run a StatusNotifierWatcher; prints each registered item

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int closeWindow(const char* id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = std::strtoul(id, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

bool failed = false;
int onError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) failed = true;
    return 0;
}

int holdGrab(const char* keysym, const std::string& mods) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    unsigned mask = 0;
    if (mods.find("ctrl") != std::string::npos) mask |= ControlMask;
    if (mods.find("alt") != std::string::npos) mask |= Mod1Mask;
    if (mods.find("shift") != std::string::npos) mask |= ShiftMask;
    XSetErrorHandler(onError);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
    XGrabKey(display, code, mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    std::printf("%s\n", failed ? "failed" : "grabbed");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    XCloseDisplay(display);
    return failed ? 1 : 0;
}

const char* kWatcherXml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)xml";

void onWatcherCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer) {
    if (g_str_equal(method, "RegisterStatusNotifierItem")) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        std::printf("item %s %s\n", sender, service);
        std::fflush(stdout);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onWatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError**, gpointer) {
    return g_str_equal(name, "ProtocolVersion") ? g_variant_new_int32(0)
                                                : g_variant_new_boolean(TRUE);
}

int runWatcher() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return 2;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable table = {onWatcherCall, onWatcherProperty, nullptr, {}};
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &table,
                                      nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer) {
            std::printf("watching\n");
            std::fflush(stdout);
        },
        nullptr, nullptr, nullptr);
    g_main_loop_run(loop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3) return closeWindow(argv[2]);
    if (command == "grab" && argc == 4) return holdGrab(argv[2], argv[3]);
    if (command == "watcher") return runWatcher();
    std::fprintf(stderr, "usage: qimu-xtool close ID | grab KEYSYM MODS | watcher\n");
    return 2;
}
