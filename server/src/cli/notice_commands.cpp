// publish-notice, withdraw-notice, list-notices: the official notices of the message center.
#include <cstdio>
#include <regex>
#include <sstream>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"
#include "validation.h"

namespace qimu {

namespace {

// One line of plain text of at most `max` characters, or nothing.
std::optional<std::string> oneLine(const std::string& raw, size_t max) {
    // Trimming first keeps surrounding spaces out of the limit. The short-circuit || measures the
    // length only once isPlainText has accepted the text.
    std::string text = trim(raw);
    if (!isPlainText(text) || *utf8Length(text) > max) return std::nullopt;
    return text;
}

int publish(const CommandArgs& a) {
    Notice n;
    // A missing --title becomes "", which oneLine accepts, so emptiness is checked separately. The
    // summary alone may stay empty.
    auto title = oneLine(a.value("--title").value_or(""), 100);
    if (!title || title->empty())
        return complain("publish-notice", "--title needs one line of 1 to 100 characters", 2);
    auto summary = oneLine(a.value("--summary").value_or(""), 200);
    if (!summary)
        return complain("publish-notice", "--summary: one line, at most 200 characters", 2);
    n.title = *title;
    n.summary = *summary;
    n.route = a.value("--route").value_or("");
    // The pattern's {0,64} also admits an empty route, which is the default.
    if (!std::regex_match(n.route, std::regex("[a-z0-9_/-]{0,64}")))
        return complain("publish-notice", "--route takes a word such as calendar or todo", 2);
    if (auto file = a.value("--content")) {
        auto text = readInput(*file);
        if (!text) return complain("publish-notice", "cannot read " + *file);
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            auto l = oneLine(line, 500);
            if (!l)
                return complain("publish-notice",
                                "content lines: plain text, at most 500 characters", 2);
            // Blank lines are dropped after validation, so the 50-line limit counts only non-blank
            // lines, and it is checked after the whole file has been read.
            if (!l->empty()) n.content.push_back(*l);
        }
        if (n.content.size() > 50) return complain("publish-notice", "at most 50 content lines", 2);
    }
    // The database is opened only once every input has passed.
    Context ctx(a.dataDir, a.database);
    // The printed id is taken from the returned notice, not from the input `n`.
    Notice stored = ctx.db.notices.publish(n, nowMs());
    std::printf("published %s\n", stored.id.c_str());
    return 0;
}

int withdraw(const CommandArgs& a) {
    Context ctx(a.dataDir, a.database);
    if (!ctx.db.notices.withdraw(a.positional[0], nowMs()))
        return complain("withdraw-notice", "no published notice " + a.positional[0]);
    std::printf("withdrew %s\n", a.positional[0].c_str());
    return 0;
}

int list(const CommandArgs& a) {
    Context ctx(a.dataDir, a.database);
    // At most 1000 notices are shown; --all adds the withdrawn ones.
    for (const Notice& n : ctx.db.notices.list(1000, a.flag("--all"))) {
        std::printf("%s  %s  %s%s\n", n.id.c_str(), localDateTime(n.publishedAt).c_str(),
                    n.title.c_str(), n.withdrawnAt ? "  (withdrawn)" : "");
    }
    return 0;
}

}  // namespace

std::vector<CommandSpec> noticeCommands() {
    return {
        {"publish-notice",
         "--title TEXT [--summary TEXT] [--route WORD] [--content FILE]",
         "publish an official notice to every user's message center",
         "--content reads the notice's lines from FILE (- for standard input); blank lines are\n"
         "skipped. --route names where the notice leads: calendar, todo, memo, matrix, pomodoro\n"
         "or countdown. Prints the new notice's id.\n"
         "  qimu-server publish-notice --title '服务升级' --summary '今晚 23:00 维护 10 分钟' \\\n"
         "      --content notes.txt\n",
         {"--title", "--summary", "--route", "--content"},
         {},
         0,
         0,
         publish},
        {"withdraw-notice",
         "ID",
         "take a notice back from the message center",
         "The notice stays in the database (list-notices --all shows it) but no client gets it.\n",
         {},
         {},
         1,
         1,
         withdraw},
        {"list-notices",
         "[--all]",
         "list the published notices, newest first",
         "--all includes withdrawn notices.\n",
         {},
         {"--all"},
         0,
         0,
         list},
    };
}

}  // namespace qimu
