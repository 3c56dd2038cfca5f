#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace qimu {

std::filesystem::path defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "qimu-server";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local/share/qimu-server";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.args.dataDir = defaultDataDir();
    bool serveOption = false;
    auto fail = [&](std::string message) {
        error = std::move(message);
        return std::nullopt;
    };
    auto has = [](const std::vector<std::string>& list, const std::string& a) {
        return std::find(list.begin(), list.end(), a) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--data") {
            if (!value(v)) return fail(a + " needs a value");
            o.args.dataDir = v;
        } else if (a == "--database") {
            if (!value(v)) return fail(a + " needs a value");
            if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
                return fail("--database needs a postgresql:// address");
            o.args.database.url = v;
        } else if (a == "--database-pool" || a == "--database-wait") {
            if (!value(v)) return fail(a + " needs a value");
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 100000)
                return fail(a + " needs a number from 1 to 100000");
            if (a == "--database-pool") o.args.database.poolSize = n;
            if (a == "--database-wait") o.args.database.waitForServer = std::chrono::seconds(n);
        } else if (a == "--host" || a == "--port" || a == "--sms-sender" || a == "--cors-origin" ||
                   a == "--max-connections" || a == "--max-connections-per-address" ||
                   a == "--abuse-limit") {
            if (!value(v)) return fail(a + " needs a value");
            serveOption = true;
            if (a == "--host") o.host = v;
            if (a == "--sms-sender") o.smsSender = v;
            if (a == "--cors-origin") o.serve.corsOrigins.push_back(v);
            auto number = [&](int& out, int min, int max) {
                auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
                return ec == std::errc() && end == v.data() + v.size() && out >= min && out <= max;
            };
            if (a == "--port" && !number(o.port, 0, 65535))
                return fail("--port needs a number from 0 to 65535");
            if (a == "--abuse-limit") {
                // NAME=COUNT/SECONDS
                auto eq = v.find('='), slash = v.find('/');
                std::int64_t count = 0, seconds = 0;
                auto whole = [](std::string_view t, std::int64_t& out) {
                    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
                    return ec == std::errc() && end == t.data() + t.size() && out > 0;
                };
                std::string name = v.substr(0, eq);
                if (eq == std::string::npos || slash == std::string::npos || slash < eq ||
                    !AbuseLimits().find(name) ||
                    !whole(std::string_view(v).substr(eq + 1, slash - eq - 1), count) ||
                    !whole(std::string_view(v).substr(slash + 1), seconds))
                    return fail("--abuse-limit needs NAME=COUNT/SECONDS with a NAME of --help");
                o.serve.limits.push_back({name, count, std::chrono::seconds(seconds)});
            }
            if (a == "--max-connections" && !number(o.serve.connections.total, 1, 100000))
                return fail("--max-connections needs a number from 1 to 100000");
            if (a == "--max-connections-per-address" &&
                !number(o.serve.connections.perAddress, 1, 100000))
                return fail("--max-connections-per-address needs a number from 1 to 100000");
        } else if (a == "--dev-sms") {
            o.devSms = serveOption = true;
        } else if (!o.command) {
            if (a.starts_with("-")) return fail("unknown argument: " + a);
            o.command = findCommand(a);
            if (!o.command) return fail("unknown command: " + a);
        } else if (has(o.command->valueOptions, a)) {
            if (!value(v)) return fail(a + " needs a value");
            o.args.values[a] = v;
        } else if (has(o.command->flagOptions, a)) {
            o.args.flags.insert(a);
        } else if (a.starts_with("--")) {
            return fail(o.command->name + ": unknown option " + a);
        } else {
            o.args.positional.push_back(a);
        }
    }
    if (o.help) return o;
    if (o.devSms && !o.smsSender.empty())
        return fail("--dev-sms and --sms-sender exclude each other");
    if (o.command) {
        if (serveOption)
            return fail(o.command->name + ": --host, --port and the SMS options are for serving");
        size_t n = o.args.positional.size();
        if (n < o.command->minArgs || n > o.command->maxArgs)
            return fail("usage: qimu-server " + o.command->name + " " + o.command->synopsis);
    }
    return o;
}

}  // namespace qimu
