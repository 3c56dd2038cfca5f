#include "x11_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace qimu::gtk {
namespace {

// Grabs must also match with Caps Lock and Num Lock on.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kIgnoredState = LockMask | Mod2Mask;

unsigned x11Modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kCtrl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= Mod1Mask;
    if (modifiers & kSuper) mask |= Mod4Mask;
    return mask;
}

std::string describeX11Error(Display* display, int code) {
    if (code == BadAccess) return "该组合键已被其他程序占用";
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return std::string("X11 错误：") + text;
}

}  // namespace

X11Hotkeys::X11Hotkeys() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    display_ = display;
    root_ = gdk_get_default_root_window();
    // Held keys then repeat presses without releases in between, which onEvent ignores.
    XkbSetDetectableAutoRepeat(GDK_DISPLAY_XDISPLAY(display_), True, nullptr);
    gdk_window_add_filter(root_, onEvent, this);
}

X11Hotkeys::~X11Hotkeys() {
    if (!display_) return;
    unregisterAll();
    gdk_window_remove_filter(root_, onEvent, this);
}

void X11Hotkeys::unregisterAll() {
    if (!display_) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = GDK_WINDOW_XID(root_);
    gdk_x11_display_error_trap_push(display_);
    for (const auto& grab : grabs_)
        for (unsigned extra : kLockVariants)
            XUngrabKey(x, static_cast<int>(grab.keycode), grab.modifiers | extra, root);
    gdk_x11_display_error_trap_pop_ignored(display_);
    grabs_.clear();
}

std::optional<std::string> X11Hotkeys::grab(const Accelerator& accelerator, Handler handler) {
    if (!display_) return std::string("当前桌面会话没有 X11 显示，无法注册全局快捷键");
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const Window root = GDK_WINDOW_XID(root_);
    const KeySym keysym = XStringToKeysym(accelerator.key.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(x, keysym);
    if (keycode == 0) return "键盘上没有按键 " + accelerator.key;
    const unsigned modifiers = x11Modifiers(accelerator.modifiers);

    // Another client's grab of the same combination fails with BadAccess, reported on sync.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned extra : kLockVariants)
        XGrabKey(x, keycode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    if (const int error = gdk_x11_display_error_trap_pop(display_)) {
        gdk_x11_display_error_trap_push(display_);
        for (unsigned extra : kLockVariants) XUngrabKey(x, keycode, modifiers | extra, root);
        gdk_x11_display_error_trap_pop_ignored(display_);
        return describeX11Error(x, error);
    }
    grabs_.push_back({accelerator, keycode, modifiers, std::move(handler), false});
    return std::nullopt;
}

bool X11Hotkeys::isRegistered(const Accelerator& accelerator) {
    return std::ranges::any_of(grabs_, [&](const Grab& g) { return g.accelerator == accelerator; });
}

GdkFilterReturn X11Hotkeys::onEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    auto* hotkeys = static_cast<X11Hotkeys*>(self);
    const bool press = event->type == KeyPress;
    const unsigned state = event->xkey.state & ~kIgnoredState;
    for (auto& grab : hotkeys->grabs_) {
        if (grab.keycode != event->xkey.keycode) continue;
        // A release often comes after the modifiers were let go, so it matches by key alone.
        if (press ? grab.modifiers != state : !grab.down) continue;
        if (press && grab.down) return GDK_FILTER_REMOVE;  // auto-repeat
        grab.down = press;
        const Handler handler = grab.handler;  // the handler may re-register and clear grabs_
        handler(press);
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace qimu::gtk
