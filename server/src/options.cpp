#include "options.h"

#include <charconv>
#include <cstdlib>

namespace qimu {

const char* const kUsage = R"(Usage:
  qimu-server [--host ADDR] [--port N] [--data DIR] [--dev-sms | --sms-sender PROGRAM]
  qimu-server [--data DIR] add-user NAME      (reads the password from standard input)
  qimu-server --help

The account and sync server of 栖木待办. Endpoints live under /api, uploaded pictures under
/uploads/ on the same address. Once it accepts connections it prints one line
"listening on http://HOST:PORT".

Options:
  --host ADDR           address to listen on (default 127.0.0.1)
  --port N              port to listen on (default 3000; 0 picks a free port)
  --data DIR            folder for the database, the signing secret and uploads
                        (default $XDG_DATA_HOME/qimu-server, i.e. ~/.local/share/qimu-server)
  --sms-sender PROGRAM  deliver SMS sign-in codes by running "PROGRAM PHONE CODE" (no shell);
                        exit status 0 means the code was sent
  --dev-sms             development only: append "PHONE CODE" per code to DIR/dev-sms.log
                        instead of sending an SMS
  --help                show this text

Without --sms-sender or --dev-sms, sign-in by SMS code is unavailable; password accounts
still work.

Commands:
  add-user NAME         create an account NAME that signs in with a password. The password
                        (6 to 64 characters) is read from standard input, one line, never
                        from the command line, e.g.  printf '%s\n' "$PW" | qimu-server add-user alice
)";

std::filesystem::path defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "qimu-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local/share/qimu-server";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.dataDir = defaultDataDir();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.command = Options::Command::Help;
            return o;
        } else if (a == "--host") {
            if (!value(o.host)) return std::nullopt;
        } else if (a == "--port") {
            if (!value(v)) return std::nullopt;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.port);
            if (ec != std::errc() || end != v.data() + v.size() || o.port < 0 || o.port > 65535) {
                error = "--port needs a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (a == "--data") {
            if (!value(v)) return std::nullopt;
            o.dataDir = v;
        } else if (a == "--dev-sms") {
            o.devSms = true;
        } else if (a == "--sms-sender") {
            if (!value(v)) return std::nullopt;
            o.smsSender = v;
        } else if (a == "add-user") {
            if (!value(o.userName)) return std::nullopt;
            o.command = Options::Command::AddUser;
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (o.devSms && !o.smsSender.empty()) {
        error = "--dev-sms and --sms-sender exclude each other";
        return std::nullopt;
    }
    return o;
}

}  // namespace qimu
