/*
 * Implements the Shell interface on GTK with WebKitGTK web views. build() checks for a display,
 * the bridge script and the channel module folder, then sets up one website data manager and one
 * web context before it creates the first window through createWindow(). Windows live in windows_
 * keyed by label, and the window calls look a label up with find() and mostly do nothing or return
 * null when it is missing. Window and tray events pass through lambdas into handlers_, which
 * setHandlers() fills. runLoop() owns the GLib main loop, quit() ends it from an idle callback,
 * and runOnMain() and runAfter() hand heap-owned tasks to GLib sources.
 */
#include "gtk_shell.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bridge_channel.h"
#include "core/bridge.h"
#include "desktop_services.h"
#include "display.h"

namespace qimu::gtk {
namespace {

// Copies a file out of the GResource bundle linked into the program. A missing path gives an empty
// string, which build() treats as a missing bridge script.
std::string loadResourceText(const char* path) {
    GBytesPtr bytes(g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

// Replaces every occurrence and resumes the search just after the inserted value, so a value that
// itself contains the placeholder is not replaced again. For example, if the quoted label "main"
// (6 characters) replaces a hit at offset 10, the next search starts at 16.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// Joins a base folder with the app's own subfolder; for example, ~/.local/share gives
// ~/.local/share/qimu.
std::string appFolder(const char* base) {
    GCharPtr path(g_build_filename(base, "qimu", nullptr));
    return path.get();
}

// The folder of the web-process module of the bridge channel: beside the executable in a build
// tree, else where it is installed (relative to the executable, then the configured prefix).
std::optional<std::string> channelModuleDirectory() {
    // Filesystem errors land in ec instead of throwing. If readlink fails, only the configured
    // install folder is left as a candidate.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::vector<std::filesystem::path> candidates;
    if (!ec) {
        candidates.push_back(exe.parent_path() / "web-process");
        // lexically_normal folds ".." parts without touching the disk; for example, bin/../lib/x
        // becomes lib/x.
        candidates.push_back((exe.parent_path() / QIMU_WEB_PROCESS_RELDIR).lexically_normal());
    }
    // Candidates are tried in order, so a module beside the executable wins over an installed one.
    // An exists() error counts as absent.
    candidates.emplace_back(QIMU_WEB_PROCESS_DIR);
    for (const auto& dir : candidates)
        if (std::filesystem::exists(dir / kChannelModule, ec)) return dir.string();
    return std::nullopt;
}

// Runs a task from a GLib source once; the source owns it.
gboolean runTaskOnce(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Removing the source after one run makes GLib call deleteTask, which frees the task.
    return G_SOURCE_REMOVE;
}

// This is the destroy notify for sources made by runOnMain() and runAfter(). GLib also calls it
// when a source is removed before it fires, so the task is freed either way.
void deleteTask(gpointer data) {
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
}

}  // namespace

// scheme_ reads options_.uiDir. That works because options_ is declared before scheme_ and so is
// initialised first. A missing bridge script is not an error here; build() reports it.
GtkShell::GtkShell(ShellOptions options)
    : options_(std::move(options)),
      bridgeTemplate_(loadResourceText("/app/qimu/host/bridge.js")),
      scheme_(options_.uiDir) {
    // The lambdas read handlers_ when an event arrives, not now, so handlers given later through
    // setHandlers() are the ones called. An empty closeRequested is skipped.
    windowEvents_.closeRequested = [this](const std::string& label) {
        if (handlers_.closeRequested) handlers_.closeRequested(label);
    };
    windowEvents_.message = [this](const BridgeSource& source, std::string_view message,
                                   std::optional<std::string> detachedText, Reply reply) {
        // Unlike closeRequested, bridgeMessage is called without a check, so handlers must be set
        // before any page posts a message.
        handlers_.bridgeMessage(source, message, std::move(detachedText), std::move(reply));
    };
}

GtkShell::~GtkShell() {
    // The tray goes first and then the windows, as in quit(), while the context and handlers they
    // use still exist.
    tray_.reset();
    windows_.clear();
}

bool GtkShell::setAppIcon(std::span<const std::uint8_t> png) {
    // Without a display no pixbuf is made, and an empty span is refused before GdkPixbuf sees it.
    if (!options_.displayAvailable || png.empty()) return false;
    // The stream wraps the bytes without a free function, and the pixbuf is decoded synchronously
    // below, so png only has to live for this call.
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr));
    // icon_ keeps the pixbuf for createTray(). A decode error leaves icon_ null and returns false.
    icon_.reset(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
    if (!icon_) return false;
    gtk_window_set_default_icon(icon_.get());
    return true;
}

std::optional<std::string> GtkShell::build(const WindowConfig& mainWindow) {
    // Each failure returns a user-facing message instead of throwing. nullopt means the main
    // window exists.
    if (!options_.displayAvailable) return "无法连接到图形显示（DISPLAY 未设置或不可用）";
    if (bridgeTemplate_.empty()) return "缺少内置的桥接脚本";
    const auto channelModules = channelModuleDirectory();
    if (!channelModules) return std::string("缺少网页进程模块 ") + kChannelModule;

    // One data manager and one context for every window, so both pages share local storage.
    const std::string data = appFolder(g_get_user_data_dir());
    // The folders come from the XDG user data and cache directories; for example,
    // ~/.local/share/qimu and ~/.cache/qimu.
    const std::string cache = appFolder(g_get_user_cache_dir());
    dataManager_.reset(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
    // The pages use bearer tokens, never HTTP authentication: WebKit need not open the keyring
    // (which could pop up an unlock prompt at start-up).
    webkit_website_data_manager_set_persistent_credential_storage_enabled(dataManager_.get(),
                                                                          FALSE);
    // A long-running app in the tray: web processes drop caches early instead of growing.
    std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>
        pressure(webkit_memory_pressure_settings_new(), webkit_memory_pressure_settings_free);
    // WebKit takes this limit in megabytes, so each web process starts shedding memory at about
    // 512 MB.
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), 512);
    // The data manager and the pressure settings go in as construction properties, so they are in
    // place before the context does anything.
    context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                   dataManager_.get(), "memory-pressure-settings",
                                                   pressure.get(), nullptr)));
    // Everything is local: the smallest cache model keeps no page cache and little memory cache.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // This is set before the first window exists, so the first web process already finds the
    // channel module.
    webkit_web_context_set_web_extensions_directory(context_.get(), channelModules->c_str());
    // The custom scheme is registered before any page can load from it.
    scheme_.registerOn(context_.get());
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        // When automation is enabled, this signal gives each WebDriver session an application name
        // and a way to reach the main view.
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(onAutomationStarted),
                         this);
    }
    // The main window is created last, once the context is complete.
    return createWindow(mainWindow);
}

std::optional<std::string> GtkShell::createWindow(const WindowConfig& config) {
    // This guards calls made before build() succeeded.
    if (!context_) return "窗口环境尚未建立";
    // The floating ball is nothing if it cannot stay above the other windows where it was put:
    // on native Wayland no application can do either, so it is refused with the reason.
    if (config.alwaysOnTop && !isX11Display())
        return "当前桌面（Wayland）不允许应用摆放窗口或让窗口置顶，悬浮球无法显示";
    // Each window gets its own copy of the script with its label and the per-run key filled in.
    // Both values go in as JSON text, so a string label becomes a quoted literal.
    std::string script = bridgeTemplate_;
    replaceAll(script, "__QM_LABEL__", Json(config.label).dump());
    replaceAll(script, "__QM_KEY__", Json(options_.launchKey).dump());
    // The main window itself is created with nullptr, and so is any window made before it. Later
    // windows get the main web view.
    WebWindow* main = find(std::string(kMainLabel));
    // Assigning to a label that is already in use destroys the window there and puts the new one
    // in its place.
    windows_[config.label] =
        std::make_unique<WebWindow>(context_.get(), main ? main->view() : nullptr, config, script,
                                    options_.automation, windowEvents_);
    return std::nullopt;
}

std::optional<std::string> GtkShell::createTray(const std::vector<MenuItem>& menu) {
    TrayEvents events;
    events.click = [this](const TrayClick& click) { handlers_.trayClick(click); };
    events.menu = [this](const std::string& id) { handlers_.trayMenu(id); };
    // icon_ is null if setAppIcon() was not called or failed. This method reports success in every
    // case.
    tray_ = Tray::create(icon_.get(), menu, std::move(events));
    return std::nullopt;
}

int GtkShell::runLoop() {
    // A fresh loop is made on each call. The value returned is whatever the last quit() stored
    // before the loop stopped.
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    // A polite stop (session end, WebDriver closing its browser) quits like the tray's "退出".
    // The sources stay: a second signal while the page is asked changes nothing.
    const auto onSignal = +[](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        // With no quitRequested handler, a signal quits at once with code 0.
        if (shell->handlers_.quitRequested)
            shell->handlers_.quitRequested();
        else
            shell->quit(0);
        return G_SOURCE_CONTINUE;
    };
    // Each call adds new sources, and they carry this, so the shell must outlive the loop.
    g_unix_signal_add(SIGTERM, onSignal, this);
    g_unix_signal_add(SIGINT, onSignal, this);
    g_main_loop_run(loop_.get());
    return exitCode_;
}

void GtkShell::quit(int code) {
    // The code is stored now, so several quit() calls before the idle runs leave the last code for
    // runLoop() to return.
    exitCode_ = code;
    // Quit from an idle callback: the caller may be the tray or a window that is torn down here.
    g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* shell = static_cast<GtkShell*>(self);
            // Closing the pages first lets WebKit write their local storage before the end.
            shell->tray_.reset();
            shell->windows_.clear();
            // Before runLoop() there is no loop to stop, but the teardown above still happens.
            if (shell->loop_) g_main_loop_quit(shell->loop_.get());
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkShell::reportFatal(const std::string& message) {
    // The output is flushed at once, so the text reaches the terminal or log before the process
    // exits.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void GtkShell::runOnMain(std::function<void()> task) {
    // The task moves to the heap and the GLib source becomes its owner. deleteTask frees it after
    // its one run, or when the source is dropped without running.
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // The task is queued at default priority, so it runs ahead of sources at idle priority.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTaskOnce, owned.release(), deleteTask);
}

void GtkShell::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // The delay is in milliseconds. A zero delay still waits for a turn of the main loop.
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runTaskOnce,
                       owned.release(), deleteTask);
}

// The path is computed again on each call. It names the same folder that build() gave the data
// manager.
std::string GtkShell::dataDirectory() { return appFolder(g_get_user_data_dir()); }

WebWindow* GtkShell::find(const std::string& label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> GtkShell::windowLabels() {
    std::vector<std::string> labels;
    // Labels come out in the map's sorted order.
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

// For the toggle a minimized window counts as hidden, so Alt+H or the tray brings it back
// (floating mode minimizes the main window) instead of hiding it.
std::optional<bool> GtkShell::isVisible(const std::string& label) {
    WebWindow* w = find(label);
    if (!w) return std::nullopt;
    // Before the window is realized there is no GdkWindow, so only the visibility flag counts.
    GtkWidget* widget = GTK_WIDGET(w->window());
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const bool minimized = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    return gtk_widget_get_visible(widget) && !minimized;
}

void GtkShell::perform(const std::string& label, WindowAction action) {
    // An unknown label is ignored. Each case below returns its void call directly.
    WebWindow* w = find(label);
    if (!w) return;
    GtkWindow* win = w->window();
    switch (action) {
        case WindowAction::Show:
            return gtk_widget_show(GTK_WIDGET(win));
        case WindowAction::Hide:
            return gtk_widget_hide(GTK_WIDGET(win));
        case WindowAction::Close:
            // Unlike Hide, this goes through GTK's close request, as a window-manager close button
            // would.
            return gtk_window_close(win);
        case WindowAction::Minimize:
            return gtk_window_iconify(win);
        case WindowAction::Unminimize:
            return gtk_window_deiconify(win);
        case WindowAction::ToggleMaximize:
            return gtk_window_is_maximized(win) ? gtk_window_unmaximize(win)
                                                : gtk_window_maximize(win);
        case WindowAction::SetFocus:
            return w->present(true);
        case WindowAction::StartDragging:
            return w->startDragging();
    }
}

Json GtkShell::query(const std::string& label, WindowQuery query) {
    WebWindow* w = find(label);
    // A missing window gives JSON null. A window that is not yet realized reads as having no state
    // flags.
    if (!w) return nullptr;
    GtkWindow* win = w->window();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    switch (query) {
        case WindowQuery::IsVisible:
            return gtk_widget_get_visible(GTK_WIDGET(win)) != FALSE;
        case WindowQuery::IsFocused:
            return gtk_window_is_active(win) != FALSE;
        case WindowQuery::IsMinimized:
            return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        case WindowQuery::IsMaximized:
            return gtk_window_is_maximized(win) != FALSE;
        case WindowQuery::IsAlwaysOnTop:
            return w->alwaysOnTop();
        case WindowQuery::OuterPosition: {
            int x = 0, y = 0;
            gtk_window_get_position(win, &x, &y);
            return {{"x", x}, {"y", y}};
        }
        case WindowQuery::OuterSize: {
            int width = 0, height = 0;
            gtk_window_get_size(win, &width, &height);
            return {{"width", width}, {"height", height}};
        }
        case WindowQuery::ScaleFactor:
            return gtk_widget_get_scale_factor(GTK_WIDGET(win));
        case WindowQuery::Title: {
            const char* title = gtk_window_get_title(win);
            return title ? title : "";
        }
    }
    // This is reached only for a query value outside the listed enumerators.
    return nullptr;
}

void GtkShell::setAlwaysOnTop(const std::string& label, bool on) {
    if (WebWindow* w = find(label)) w->setAlwaysOnTop(on);
}

void GtkShell::setPosition(const std::string& label, int x, int y) {
    if (WebWindow* w = find(label)) gtk_window_move(w->window(), x, y);
}

void GtkShell::setSize(const std::string& label, int width, int height) {
    if (WebWindow* w = find(label)) w->setSize(width, height);
}

void GtkShell::setDockPresence(bool visible) {
    // Only the main window is affected. visible == false hides it from both the taskbar and the
    // pager.
    if (WebWindow* w = find(std::string(kMainLabel))) {
        gtk_window_set_skip_taskbar_hint(w->window(), !visible);
        gtk_window_set_skip_pager_hint(w->window(), !visible);
    }
}

void GtkShell::emit(const std::optional<std::string>& target, const std::string& name,
                    const Json& payload) {
    // A nullopt target sends the event to every window; otherwise only the window with that label
    // gets it.
    for (const auto& [label, window] : windows_)
        if (!target || *target == label) window->dispatch(name, payload);
}

void GtkShell::showDialog(const std::string& label, DialogKind kind, const Json& options,
                          Reply reply) {
    // With no window under that label, the dialog is still shown, just without a parent window.
    WebWindow* parent = find(label);
    qimu::gtk::showDialog(parent ? parent->window() : nullptr, kind, options, std::move(reply));
}

void GtkShell::readClipboard(Reply reply) { qimu::gtk::readClipboardText(std::move(reply)); }

void GtkShell::writeClipboard(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Storing hands the text to a clipboard manager, if one is running, so the text survives after
    // this process exits.
    gtk_clipboard_store(clipboard);
}

Result GtkShell::autostart(AutostartAction action) { return autostartEntry(action); }

std::optional<std::string> GtkShell::spawnDetached(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    // The pointers borrow from argv's strings, which outlive the call. The vector ends with the
    // null terminator that argv lists need.
    for (const auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
    args.push_back(nullptr);
    // G_SPAWN_SEARCH_PATH makes GLib look up argv[0] on PATH. If the spawn fails, GLib's error
    // text is returned instead of nullopt.
    ErrorOut error;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself: nobody waits for it.
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, error.out()))
        return std::string(error.message());
    return std::nullopt;
}

// WebDriver asks for a browsing context when its session starts: it gets the main window.
GtkWidget* GtkShell::onAutomationWebView(WebKitAutomationSession*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    WebWindow* main = shell->find(std::string(kMainLabel));
    // Only one view is handed out per run. A later session, or one that asks before the main
    // window exists, gets nullptr.
    if (!main || shell->automationViewGiven_) return nullptr;
    shell->automationViewGiven_ = true;
    return GTK_WIDGET(main->view());
}

void GtkShell::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer self) {
    // The application is named to the session before create-web-view is connected, so the
    // session's requests for a browsing context reach onAutomationWebView.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "qimu");
    webkit_application_info_set_version(info, 0, 2, 8);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationWebView), self);
}

}  // namespace qimu::gtk
