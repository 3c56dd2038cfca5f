#pragma once

// What the host logic needs from the desktop: one implementation per platform (GTK on Linux),
// and a fake in the unit tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_config.h"
#include "result.h"

namespace qimu {

// Where a bridge message came from: the window's label, the address of its page and the address
// of the frame whose script sent it (the page itself, or a frame inside it).
struct BridgeSource {
    std::string label;
    std::string pageUri;
    std::string frameUri;
};

enum class TrayButton { Primary, Secondary, Middle };

struct TrayClick {
    TrayButton button = TrayButton::Primary;
    bool released = false;
    bool doubleClick = false;
};

// Callbacks from the platform into the host logic, all on the main thread.
struct ShellHandlers {
    std::function<void(const std::string& label)> closeRequested;
    std::function<void(const BridgeSource&, std::string_view message,
                       std::optional<std::string> detachedText, Reply)>
        bridgeMessage;
    std::function<void(const TrayClick&)> trayClick;
    std::function<void(const std::string& itemId)> trayMenu;
    // The desktop asks the application to end (session end, SIGTERM, Ctrl+C).
    std::function<void()> quitRequested;
};

enum class WindowAction {
    Show,
    Hide,
    Close,
    Minimize,
    Unminimize,
    ToggleMaximize,
    SetFocus,
    StartDragging
};

enum class WindowQuery {
    IsVisible,
    IsFocused,
    IsMinimized,
    IsMaximized,
    IsAlwaysOnTop,
    OuterPosition,
    OuterSize,
    ScaleFactor,
    Title
};

enum class DialogKind { Save, Open, Message };
enum class AutostartAction { Enable, Disable, IsEnabled };

class Shell {
  public:
    virtual ~Shell() = default;

    // Start-up, in the order the host calls them.
    virtual bool setAppIcon(std::span<const std::uint8_t> png) = 0;
    virtual void setHandlers(ShellHandlers handlers) = 0;
    virtual std::optional<std::string> build(const WindowConfig& mainWindow) = 0;  // error text
    virtual std::optional<std::string> createTray(const std::vector<MenuItem>& menu) = 0;
    virtual int runLoop() = 0;
    // Ends the main loop now; quitting politely goes through QuitHandshake first.
    virtual void quit(int code) = 0;
    virtual void reportFatal(const std::string& message) = 0;
    // Runs `task` on the main thread soon; callable from any thread.
    virtual void runOnMain(std::function<void()> task) = 0;
    // Runs `task` on the main thread once `delay` has passed (while the loop still runs).
    virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // The application's own data folder ($XDG_DATA_HOME/qimu on Linux).
    virtual std::string dataDirectory() = 0;

    // Windows, by label. Failing operations are silently ignored, as the host does.
    virtual bool hasWindow(const std::string& label) = 0;
    virtual std::vector<std::string> windowLabels() = 0;
    virtual std::optional<bool> isVisible(const std::string& label) = 0;  // nullopt: unknown
    virtual void perform(const std::string& label, WindowAction action) = 0;
    virtual Json query(const std::string& label, WindowQuery query) = 0;
    virtual void setAlwaysOnTop(const std::string& label, bool on) = 0;
    virtual void setPosition(const std::string& label, int x, int y) = 0;
    virtual void setSize(const std::string& label, int width, int height) = 0;
    virtual std::optional<std::string> createWindow(const WindowConfig& config) = 0;  // error text
    // Without a Dock, the "presence" is whether the main window shows in the task bar.
    virtual void setDockPresence(bool visible) = 0;

    // Host-to-page events; no target means every page.
    virtual void emit(const std::optional<std::string>& target, const std::string& name,
                      const Json& payload) = 0;

    // Desktop services.
    virtual void showDialog(const std::string& label, DialogKind kind, const Json& options,
                            Reply reply) = 0;
    virtual void readClipboard(Reply reply) = 0;
    virtual void writeClipboard(const std::string& text) = 0;
    virtual Result autostart(AutostartAction action) = 0;
    // Starts a program without a shell and without waiting; returns an error text.
    virtual std::optional<std::string> spawnDetached(const std::vector<std::string>& argv) = 0;
};

// The credential store. Every call answers asynchronously with an Outcome.
struct SecretOutcome {
    enum class Status { Ok, NotFound, Unavailable, Failed };
    Status status = Status::Ok;
    std::string text;  // the secret for lookups, else the failure's description
};

class SecretStore {
  public:
    using Done = std::function<void(SecretOutcome)>;
    virtual ~SecretStore() = default;
    virtual void lookup(const std::string& key, Done done) = 0;
    virtual void store(const std::string& key, const std::string& value, Done done) = 0;
    virtual void clear(const std::string& key, Done done) = 0;  // a missing item is Ok
};

}  // namespace qimu
