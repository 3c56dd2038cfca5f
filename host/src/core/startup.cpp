#include "startup.h"

#include "bridge.h"
#include "commands.h"
#include "window_policy.h"

namespace qimu {

int run(Shell& shell, SecretStore& secrets, HotkeyGrabber& hotkeys,
        std::span<const std::uint8_t> iconPng, std::string launchKey) {
    shell.setAppIcon(iconPng);  // an undecodable icon is skipped silently

    ExportPaths exportPaths;
    // Declared before the loop runs and destroyed after it: a write still pending at quit is
    // finished before the process ends.
    MirrorFile mirror(shell.dataDirectory() + "/mirror.bin",
                      [&shell](std::function<void()> task) { shell.runOnMain(std::move(task)); });
    QuitHandshake quitting(shell);
    Commands commands(shell, secrets, hotkeys, exportPaths, mirror, quitting);
    Bridge bridge(shell, commands, exportPaths, std::move(launchKey));
    shell.setHandlers({
        .closeRequested = [&](const std::string& label) { handleCloseRequest(shell, label); },
        .bridgeMessage =
            [&](const BridgeSource& source, std::string_view message,
                std::optional<std::string> detachedText, Reply reply) {
                bridge.handle(source, message, std::move(reply), std::move(detachedText));
            },
        .trayClick = [&](const TrayClick& click) { handleTrayClick(shell, click); },
        .trayMenu = [&](const std::string& id) { handleTrayMenu(shell, quitting, id); },
        .quitRequested = [&] { quitting.request(); },
    });

    const auto fatal = [&](const std::string& error) {
        shell.reportFatal(std::string(kFatalPrefix) + "：" + error);
        return 1;
    };
    if (auto error = shell.build(mainWindowSpec())) return fatal(*error);

    // Setup: hotkey failures never stop the start; the status list is not needed here.
    registerHotkeys(hotkeys, [&](std::string_view action) { handleHotkey(shell, action); });
    if (auto error = shell.createTray(trayMenu())) return fatal(*error);

    return shell.runLoop();
}

}  // namespace qimu
