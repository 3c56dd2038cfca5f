// Operator commands of qimu-server (add-user, grant-points, publish-notice, ...): each runs
// once against the data folder (and the PostgreSQL database of --database) and exits. They are
// safe while servers are serving: SQLite (WAL, busy timeout) serialises their writes with the
// server's, PostgreSQL's transactions do the same, and catalogue edits replace the file
// atomically.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/settings.h"

namespace qimu {

struct CommandArgs {
    std::filesystem::path dataDir;
    DatabaseSettings database;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // options with a value, by name ("--reason")
    std::set<std::string> flags;                // options without one ("--force")

    std::optional<std::string> value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool flag(const std::string& name) const { return flags.count(name) > 0; }
};

struct CommandSpec {
    std::string name;
    std::string synopsis;  // the arguments after the name, e.g. "ACCOUNT POINTS [--reason TEXT]"
    std::string summary;   // one line for qimu-server --help
    std::string help;      // the rest of qimu-server NAME --help
    std::vector<std::string> valueOptions;
    std::vector<std::string> flagOptions;
    size_t minArgs = 0;
    size_t maxArgs = 0;
    // Exit status: 0 done, 1 refused (unknown account, ...), 2 wrong arguments.
    int (*run)(const CommandArgs&) = nullptr;
};

// Every operator command, in the order of the help text.
const std::vector<CommandSpec>& operatorCommands();
const CommandSpec* findCommand(const std::string& name);

// The help texts: of the program, and of one command.
std::string programHelp();
std::string commandHelp(const CommandSpec& command);

// The specs, defined beside their commands.
std::vector<CommandSpec> accountCommands();
std::vector<CommandSpec> noticeCommands();
std::vector<CommandSpec> quoteCommands();
std::vector<CommandSpec> feedbackCommands();
std::vector<CommandSpec> versionCommands();
std::vector<CommandSpec> holidayCommands();
std::vector<CommandSpec> storageCommands();

}  // namespace qimu
