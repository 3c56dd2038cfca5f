/*
 * Declares GtkShell, the GTK implementation of the Shell interface, together with the options
 * main() fills before constructing it. The shell owns the window map, the WebKit context and data
 * manager, the tray and the main loop, so destroying it tears the pages down. The static
 * automation callbacks receive the shell as their user data.
 */
#pragma once

// The Linux desktop behind the host logic: GTK windows with WebKitGTK web views, the tray and the
// desktop services (dialogs, clipboard, launch at login, starting programs).

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/shell.h"
#include "gobject_ptr.h"
#include "tray.h"
#include "ui_scheme.h"
#include "web_window.h"

namespace qimu::gtk {

// main() fills this before the shell exists, and the shell keeps its own copy in options_ for its
// whole life.
struct ShellOptions {
    bool displayAvailable = true;      // gtk_init_check succeeded
    bool automation = false;           // allow WebDriver to control the windows
    std::optional<std::string> uiDir;  // serve ui/ from disk instead of the embedded copy
    // The per-run secret that createWindow() writes into each bridge script in place of
    // __QM_KEY__.
    std::string launchKey;
};

class GtkShell final : public Shell {
  public:
    explicit GtkShell(ShellOptions options);
    ~GtkShell() override;

    bool setAppIcon(std::span<const std::uint8_t> png) override;
    // Replaces all handlers at once. The window and tray lambdas read handlers_ when they are
    // called, so nothing needs re-wiring.
    void setHandlers(ShellHandlers handlers) override { handlers_ = std::move(handlers); }
    std::optional<std::string> build(const WindowConfig& mainWindow) override;
    std::optional<std::string> createTray(const std::vector<MenuItem>& menu) override;
    int runLoop() override;
    void quit(int code) override;
    void reportFatal(const std::string& message) override;
    void runOnMain(std::function<void()> task) override;
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    std::string dataDirectory() override;

    bool hasWindow(const std::string& label) override { return windows_.contains(label); }
    std::vector<std::string> windowLabels() override;
    std::optional<bool> isVisible(const std::string& label) override;
    void perform(const std::string& label, WindowAction action) override;
    Json query(const std::string& label, WindowQuery query) override;
    void setAlwaysOnTop(const std::string& label, bool on) override;
    void setPosition(const std::string& label, int x, int y) override;
    void setSize(const std::string& label, int width, int height) override;
    std::optional<std::string> createWindow(const WindowConfig& config) override;
    void setDockPresence(bool visible) override;

    void emit(const std::optional<std::string>& target, const std::string& name,
              const Json& payload) override;

    void showDialog(const std::string& label, DialogKind kind, const Json& options,
                    Reply reply) override;
    void readClipboard(Reply reply) override;
    void writeClipboard(const std::string& text) override;
    Result autostart(AutostartAction action) override;
    std::optional<std::string> spawnDetached(const std::vector<std::string>& argv) override;

  private:
    WebWindow* find(const std::string& label);
    static GtkWidget* onAutomationWebView(WebKitAutomationSession*, gpointer self);
    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

    // It must stay declared before scheme_, which is initialised from options_.uiDir.
    ShellOptions options_;
    ShellHandlers handlers_;
    // Built once in the constructor and given to every window; each of its callbacks forwards to
    // handlers_.
    WebWindowEvents windowEvents_;
    std::string bridgeTemplate_;
    GObjectPtr<GdkPixbuf> icon_;
    GObjectPtr<WebKitWebsiteDataManager> dataManager_;
    GObjectPtr<WebKitWebContext> context_;
    UiScheme scheme_;
    // Keyed by window label. The map's ordering gives windowLabels() and emit() a sorted order.
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
    std::unique_ptr<Tray> tray_;
    // Null until runLoop(). quit() checks it before stopping the loop.
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_{nullptr, g_main_loop_unref};
    int exitCode_ = 0;
    // Set once onAutomationWebView has handed out the main view, so it is given at most once.
    bool automationViewGiven_ = false;
};

}  // namespace qimu::gtk
