// The command line of qimu-server: serving options, or an operator command with its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace qimu {

struct Options {
    const CommandSpec* command = nullptr;  // null: serve
    bool help = false;
    std::string host = "127.0.0.1";
    int port = 3000;
    bool devSms = false;
    std::filesystem::path smsSender;  // empty = none
    CommandArgs args;                 // the data folder, and a command's arguments
};

// Parses the arguments after the program name; on a mistake answers nothing and sets `error`.
// --data may stand before or after the command's name.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The folder used without --data: $XDG_DATA_HOME/qimu-server, else ~/.local/share/qimu-server.
std::filesystem::path defaultDataDir();

}  // namespace qimu
