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
        } else if (a == "--host" || a == "--port" || a == "--sms-sender") {
            if (!value(v)) return fail(a + " needs a value");
            serveOption = true;
            if (a == "--host") o.host = v;
            if (a == "--sms-sender") o.smsSender = v;
            if (a == "--port") {
                auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.port);
                if (ec != std::errc() || end != v.data() + v.size() || o.port < 0 || o.port > 65535)
                    return fail("--port needs a number from 0 to 65535");
            }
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
