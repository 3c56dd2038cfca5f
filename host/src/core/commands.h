#pragma once

// The seven host commands that pages call through `invoke`.

#include <string>

#include "export_file.h"
#include "hotkeys.h"
#include "shell.h"

namespace qimu {

class Commands {
  public:
    Commands(Shell& shell, SecretStore& secrets, HotkeyGrabber& hotkeys,
             const ExportPaths& exportPaths)
        : shell_(shell), secrets_(secrets), hotkeys_(hotkeys), exportPaths_(exportPaths) {}

    // Decodes `args` for `command` before running it, then answers through `reply` exactly once
    // (possibly later).
    void invoke(const std::string& command, const Json& args, Reply reply);

  private:
    void secureGet(const Json& args, const Reply& reply);
    void secureSet(const Json& args, const Reply& reply);
    void secureDelete(const Json& args, const Reply& reply);
    Result openExternal(const Json& args);
    Result writeExportFile(const Json& args);

    Shell& shell_;
    SecretStore& secrets_;
    HotkeyGrabber& hotkeys_;
    const ExportPaths& exportPaths_;
};

// Typed access to one named argument; a missing or mistyped one becomes the call's error.
class ArgumentError {
  public:
    explicit ArgumentError(std::string message) : message(std::move(message)) {}
    std::string message;
};
std::string stringArgument(const Json& args, const char* name);
int intArgument(const Json& args, const char* name);
bool boolArgument(const Json& args, const char* name);

}  // namespace qimu
