// The command line of qimu-server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

struct Options {
    enum class Command { Serve, AddUser, Help };
    Command command = Command::Serve;
    std::string host = "127.0.0.1";
    int port = 3000;
    std::filesystem::path dataDir;
    bool devSms = false;
    std::filesystem::path smsSender;  // empty = none
    std::string userName;             // for add-user
};

// Parses the arguments after the program name; on a mistake answers nothing and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The folder used without --data: $XDG_DATA_HOME/qimu-server, else ~/.local/share/qimu-server.
std::filesystem::path defaultDataDir();

extern const char* const kUsage;

}  // namespace qimu
