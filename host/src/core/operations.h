#pragma once

// Every operation that a page can ask of the host through `window.QM_HOST`, listed once: its
// name, how its arguments are decoded and run. The bridge looks calls up here; the rights of each
// window (app_config) grant rows of it by name. A new operation is one row in operations.cpp (and
// its face in resources/bridge.js).

#include <span>
#include <string>
#include <string_view>

#include "app_config.h"
#include "commands.h"
#include "export_file.h"
#include "shell.h"

namespace qimu {

// What one call works with.
struct OperationCall {
    Shell& shell;
    Commands& commands;
    ExportPaths& exportPaths;
    const BridgeSource& source;
    const PageRights& rights;
    std::string label;  // the window a Window row acts on, known to exist
    Json& args;
    Reply& reply;
};

struct Operation {
    enum class Kind {
        Page,     // QM_HOST.<group>.<name>(...)
        Window,   // acts on the existing window named by its `label` argument
        Command,  // a host command, QM_HOST.invoke(name, args)
    };
    std::string_view name;  // "window.show" as the page sends it; a host command's own name
    Kind kind;
    // Decodes the arguments (a wrong one throws ArgumentError), runs, answers exactly once.
    void (*run)(OperationCall& call);
};

std::span<const Operation> operations();

// The row of that name and kind (commands and page operations are named apart), or null.
const Operation* findOperation(std::string_view name, bool command);

// Turns the options of `QM_HOST.webview.create` into a window; the page must be one of ours.
WindowConfig decodeWebviewOptions(const std::string& label, const Json& options);

}  // namespace qimu
