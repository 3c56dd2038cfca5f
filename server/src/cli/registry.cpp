/*
 * Gathers the operator commands of every group into one list, built once, and derives the
 * program's help and each command's help from it. operatorCommands assembles the list on first
 * use. findCommand searches it by name, and programHelp wraps a one-line summary per command
 * between a fixed head and tail. findCommand hands out pointers into that static list, which never
 * changes afterwards.
 */
#include <algorithm>

#include "cli/command.h"

namespace qimu {

namespace {

// The head ends just before the command list; programHelp fills in the lines and appends
// kProgramTail.
constexpr const char* kProgramHead = R"(Usage:
  qimu-server [--host ADDR] [--port N] [--data DIR] [--dev-sms | --sms-sender PROGRAM]
              [--cors-origin ORIGIN]... [--max-connections N] [--max-connections-per-address N]
              [--abuse-limit NAME=COUNT/SECONDS]...
              [--database URL [--database-pool N] [--database-wait SECONDS]]
  qimu-server [--data DIR] [--database URL] COMMAND [ARGUMENTS]
  qimu-server [COMMAND] --help

The account and sync server of 栖木待办. Endpoints live under /api, uploaded pictures under
/uploads/ on the same address. Once it accepts connections it prints one line
"listening on http://HOST:PORT".

Options:
  --host ADDR           address to listen on (default 127.0.0.1)
  --port N              port to listen on (default 3000; 0 picks a free port)
  --data DIR            folder for the database, the signing secret, uploads and catalog.json
                        (default $XDG_DATA_HOME/qimu-server, i.e. ~/.local/share/qimu-server)
  --database URL        keep accounts, documents, pictures, the signing secret and the abuse
                        counts in this PostgreSQL database (postgresql://USER@HOST:PORT/NAME,
                        or with ?host=/socket/folder), so that several servers can share them;
                        the password is best given in ~/.pgpass or PGPASSWORD, not the address
  --database-pool N     PostgreSQL connections of this server at most (default 8)
  --database-wait SECONDS
                        how long a starting server waits for a PostgreSQL server that does not
                        answer yet (default 60)
  --sms-sender PROGRAM  deliver SMS sign-in codes by running "PROGRAM PHONE" (no shell) with
                        the code on its standard input; exit status 0 means the code was sent
  --dev-sms             development only: append "PHONE CODE" per code to DIR/dev-sms.log
                        instead of sending an SMS
  --cors-origin ORIGIN  a web origin whose pages may call the server, besides the
                        application's own (qimu://app); "http://HOST:*" allows every port of
                        HOST; may be given several times
  --max-connections N   open connections in all (default 1000)
  --max-connections-per-address N
                        open connections of one client address (default 32); behind a
                        reverse proxy every client has the proxy's address
  --abuse-limit NAME=COUNT/SECONDS
                        an abuse limit: at most COUNT in SECONDS (answered with HTTP 429 past
                        it); NAME is one of signups-per-address (30/3600), signups
                        (2000/3600), logins-per-address (30/600), logins (1000/60),
                        code-sends-per-address (10/3600), code-sends (500/3600),
                        codes-per-phone (10/86400), code-checks-per-address (30/600),
                        code-checks (1000/60), failed-codes-per-phone (10/86400),
                        uploads-per-account (200/86400), upload-bytes-per-account
                        (314572800/86400)
  --help                show this text, or with a command that command's

Without --sms-sender or --dev-sms, sign-in by SMS code is unavailable; password accounts
still work.

Operator commands (safe to run while the server is serving the same --data folder):
)";

constexpr const char* kProgramTail = R"(
Catalogue: DIR/catalog.json (optional) replaces built-in sections of the catalogue endpoints;
the server reads it again whenever it changes. An ACCOUNT is named by its uid, user name or
phone number.
)";

}  // namespace

const std::vector<CommandSpec>& operatorCommands() {
    // The function-local static is initialised exactly once, thread-safely, so pointers returned
    // by findCommand stay valid for the life of the program.
    static const std::vector<CommandSpec> all = [] {
        std::vector<CommandSpec> list;
        // The order of the groups here is the order of the command list in the help text.
        for (auto group : {accountCommands, noticeCommands, quoteCommands, feedbackCommands,
                           versionCommands, holidayCommands, storageCommands}) {
            auto specs = group();
            list.insert(list.end(), specs.begin(), specs.end());
        }
        return list;
    }();
    return all;
}

const CommandSpec* findCommand(const std::string& name) {
    const auto& all = operatorCommands();
    auto it = std::find_if(all.begin(), all.end(), [&](auto& c) { return c.name == name; });
    // Unknown names give nullptr.
    return it == all.end() ? nullptr : &*it;
}

std::string programHelp() {
    std::string text = kProgramHead;
    for (const auto& c : operatorCommands()) {
        std::string head = "  " + c.name;
        // Pads each name to column 22. "  export-feedback" is 17 characters and gets 5 spaces; a
        // head of 22 or more characters still gets one space.
        text += head + std::string(head.size() < 22 ? 22 - head.size() : 1, ' ') + c.summary + "\n";
    }
    return text + kProgramTail;
}

std::string commandHelp(const CommandSpec& c) {
    return "Usage: qimu-server [--data DIR] " + c.name + " " + c.synopsis + "\n\n" + c.summary +
           "\n\n" + c.help;
}

}  // namespace qimu
