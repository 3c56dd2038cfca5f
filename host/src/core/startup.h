#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hotkeys.h"
#include "shell.h"

namespace qimu {

// The whole start-up: icon, handlers, the shell with its main window, the global hotkeys, the
// tray, then the event loop. Returns the process's exit code.
int run(Shell& shell, SecretStore& secrets, HotkeyGrabber& hotkeys,
        std::span<const std::uint8_t> iconPng, std::string launchKey);

}  // namespace qimu
