// Test helper for the real-shell tests, acting as "another X client" or a panel:
//   qimu-xtool close <window-id>     ask a window to close, as a window manager's close button does
//   qimu-xtool grab <keysym> <mods>  hold a key grab (mods: ctrl, alt, shift joined by +) until
//                                    standard input closes; prints "grabbed" or "failed"
//   qimu-xtool watcher               run a StatusNotifierWatcher; prints each registered item
//   qimu-xtool first-paint <title>   wait until a mapped window with this title shows more than
//                                    one colour; prints CLOCK_MONOTONIC milliseconds (benchmarks)
//   qimu-xtool shape <window-id>     prints "bounding N input M": the rectangles of the window's
//                                    shapes (1 each for a plain rectangular window)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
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

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::string windowTitle(Display* display, Window window) {
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &rest, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

Window findMapped(Display* display, Window parent, const std::string& title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (windowTitle(display, children[i]) == title)
            found = children[i];
        else
            found = findMapped(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

bool hasContent(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool differs = false;
    for (int y = 0; y < attributes.height && !differs; y += 4)
        for (int x = 0; x < attributes.width && !differs; x += 4)
            differs = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return differs;
}

int firstPaint(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
    std::printf("ready %.1f\n", monotonicMs());
    std::fflush(stdout);
    const double deadline = monotonicMs() + 60000;
    while (monotonicMs() < deadline) {
        const Window window = findMapped(display, DefaultRootWindow(display), title);
        if (window && hasContent(display, window)) {
            std::printf("painted %.1f\n", monotonicMs());
            return 0;
        }
        usleep(5000);
    }
    return 1;
}

int printShape(const char* id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = std::strtoul(id, nullptr, 0);
    int counts[2] = {0, 0}, ordering = 0;
    const int kinds[2] = {ShapeBounding, ShapeInput};
    for (int i = 0; i < 2; ++i) {
        XRectangle* rectangles =
            XShapeGetRectangles(display, window, kinds[i], &counts[i], &ordering);
        if (rectangles) XFree(rectangles);
    }
    std::printf("bounding %d input %d\n", counts[0], counts[1]);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3) return closeWindow(argv[2]);
    if (command == "grab" && argc == 4) return holdGrab(argv[2], argv[3]);
    if (command == "watcher") return runWatcher();
    if (command == "first-paint" && argc == 3) return firstPaint(argv[2]);
    if (command == "shape" && argc == 3) return printShape(argv[2]);
    std::fprintf(stderr,
                 "usage: qimu-xtool close ID | grab KEYSYM MODS | watcher | first-paint TITLE | "
                 "shape ID\n");
    return 2;
}
