// qimu: the native host of 栖木待办.

#include <gtk/gtk.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>

#include "core/app_config.h"
#include "core/display_policy.h"
#include "core/startup.h"
#include "core/window_policy.h"
#include "display.h"
#include "gobject_ptr.h"
#include "gtk_shell.h"
#include "portal_hotkeys.h"
#include "secret_store.h"
#include "single_instance.h"
#include "x11_hotkeys.h"

namespace {

// A per-run secret that only the injected bridge script knows.
std::string randomKey() {
    // Takes sixteen bytes from the kernel. If getrandom returns fewer, every byte is refilled from
    // GLib's generator instead.
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (auto& b : bytes) b = static_cast<unsigned char>(g_random_int());
    std::string hex;
    // Each byte becomes two lowercase hex digits (0x0a gives "0a"), so the key is 32 characters
    // long.
    for (unsigned char b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

constexpr const char* kUsage = R"(Usage: qimu [--automation] [--version] [--help]

Opens 栖木待办, a personal-productivity application that lives in the tray. Starting it
again while it runs shows the running window.

Options:
  --automation  let WebKitWebDriver control the windows (it sets WEBKIT_INSPECTOR_SERVER);
                such an instance does not take part in the one-instance rule
  --version     print the product name and version
  --help        show this text

Environment:
  QIMU_UI_DIR=DIR  serve the pages from DIR instead of the copy built into qimu (development)
  QIMU_DEVTOOLS=1  enable the web inspector
  QIMU_GPU=1       keep WebKit's GPU compositing and DMA-BUF renderer (software rendering
                   is the default)
  QIMU_WAYLAND=1   in a Wayland session, run natively on Wayland even where XWayland is
                   available (global hotkeys then need the desktop portal, and the floating
                   ball is not available)
)";

// A missing resource gives an empty vector, which setAppIcon() rejects.
std::vector<std::uint8_t> embeddedIcon() {
    qimu::gtk::GBytesPtr bytes(
        g_resources_lookup_data("/app/qimu/host/icon.png", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    return {data, data + size};
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    // Flags must match exactly, and unknown ones are ignored. --help or --version exits as soon as
    // it is reached.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", std::string(qimu::kProductName).c_str(),
                        std::string(qimu::kVersion).c_str());
            return 0;
        }
    }
    // Software rendering (see WebWindow): without a GPU path the DMA-BUF renderer only costs
    // start-up time and memory, and some drivers show blank pages with it. QIMU_GPU=1 keeps it.
    if (!g_getenv("QIMU_GPU")) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // In a Wayland session, XWayland unless the user asks otherwise (core/display_policy.h).
    const auto set = [](const char* name) { return g_getenv(name) && *g_getenv(name); };
    // GDK reads GDK_BACKEND when gtk_init_check() opens the display, so the choice is made first.
    // A set but empty variable is passed on as an empty string.
    const char* userBackend = g_getenv("GDK_BACKEND");
    // When the policy returns a backend, it overwrites GDK_BACKEND. When it returns nullopt, the
    // environment is left as it was.
    if (const auto backend = qimu::chooseGdkBackend(
            {.wayland = set("WAYLAND_DISPLAY"),
             .x11 = set("DISPLAY"),
             .nativeAsked = g_strcmp0(g_getenv("QIMU_WAYLAND"), "1") == 0,
             .gdkBackend = userBackend ? std::optional<std::string>(userBackend) : std::nullopt}))
        g_setenv("GDK_BACKEND", backend->c_str(), TRUE);
    g_set_prgname("qimu");
    g_set_application_name(std::string(qimu::kProductName).c_str());
    // A false result does not stop start-up here. The shell is still built, and its build()
    // returns the display error.
    const bool display = gtk_init_check(&argc, &argv);

    qimu::gtk::ShellOptions options;
    options.displayAvailable = display;
    options.automation = automation;
    if (const char* dir = g_getenv("QIMU_UI_DIR"); dir && *dir) options.uiDir = dir;
    // The same key goes to the shell's options and to qimu::run.
    const std::string launchKey = randomKey();
    options.launchKey = launchKey;

    // WebDriver starts and stops its own instances, so automation leaves the name alone.
    qimu::gtk::SingleInstance instance;
    // No claim is made without a display or under automation. A failed claim ends this process
    // with status 0.
    if (display && !automation && !instance.claim()) return 0;

    qimu::gtk::GtkShell shell(std::move(options));
    // Registered only once the shell exists, because the callback shows the shell's main window.
    instance.onActivate([&shell] { qimu::showMainWindow(shell); });
    qimu::gtk::LibsecretStore secrets;
    // X11 key grabs where there is an X11 display (XWayland included), else the portal.
    std::unique_ptr<qimu::HotkeyGrabber> hotkeys;
    // Decided after gtk_init_check(), when the display backend is known.
    if (qimu::gtk::isX11Display())
        hotkeys = std::make_unique<qimu::gtk::X11Hotkeys>();
    else
        hotkeys = std::make_unique<qimu::gtk::PortalHotkeys>();
    const auto icon = embeddedIcon();
    // The shell, secrets, hotkeys and icon are locals of main, so they live for the whole run.
    return qimu::run(shell, secrets, *hotkeys, icon, launchKey);
}
