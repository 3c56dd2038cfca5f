// list-feedback, export-feedback: what users sent from the app's feedback page.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"

namespace qimu {

namespace {

// The window of feedback a command reads: only entries with ids after `after`, and at most `limit`
// of them.
struct Range {
    std::int64_t after = 0;
    int limit = 0;  // 0 = all
};

// Parses --after and --limit into a Range. On a bad value it prints the complaint itself and
// returns nothing, so callers just exit with 2. For example, "--after 40 --limit 10" gives {40,
// 10}, and no options give {0, 0}, meaning everything from the first entry.
std::optional<Range> rangeOf(const CommandArgs& a, const std::string& command) {
    Range r;
    if (auto after = a.value("--after")) {
        auto n = wholeNumber(*after);
        // The comma operator runs complain for its message, throws away its status and yields
        // nullopt.
        if (!n || *n < 0) return complain(command, "--after takes an id", 2), std::nullopt;
        r.after = *n;
    }
    if (auto limit = a.value("--limit")) {
        auto n = wholeNumber(*limit);
        // The upper bound keeps the count within int before the cast below.
        if (!n || *n < 1 || *n > 1000000)
            return complain(command, "--limit takes a count", 2), std::nullopt;
        r.limit = static_cast<int>(*n);
    }
    return r;
}

int list(const CommandArgs& a) {
    auto range = rangeOf(a, "list-feedback");
    if (!range) return 2;
    Context ctx(a.dataDir, a.database);
    for (const auto& f : ctx.db.feedback.list(range->after, range->limit)) {
        // Only the contact is optional on the heading line; when it is empty, its two-space
        // separator is left out too.
        std::printf("#%lld  %s  %s  %s%s%s\n", static_cast<long long>(f.id),
                    localDateTime(f.createdAt).c_str(), f.kind.c_str(), f.uid.c_str(),
                    f.contact.empty() ? "" : "  ", f.contact.c_str());
        // Indented, so that a line break in the text cannot pass for a new entry.
        std::string text = "    " + f.text;
        // Each newline becomes a newline plus four spaces, and the search resumes 5 characters
        // later, past the inserted indent. With "a\nb", the text "    a\nb" has its newline at 5
        // and becomes "    a\n    b", and the next search starts at 10. Without that skip the loop
        // would find the same newline forever.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 5)
            text.replace(at, 1, "\n    ");
        std::printf("%s\n", text.c_str());
    }
    return 0;
}

// A CSV cell: quoted, and with a leading ' where a spreadsheet would take the text for a
// formula (feedback is written by anyone).
std::string csvCell(const std::string& s) {
    std::string out = "\"";
    // Quoting alone does not keep a spreadsheet from evaluating a formula. The check covers a
    // leading tab and carriage return as well as = + - @.
    if (!s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos)
        out += '\'';
    // Embedded quotes are doubled, as CSV requires. Line breaks stay inside the quoted cell.
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

int exportAll(const CommandArgs& a) {
    // The format is checked before the database is opened, so a typo costs nothing.
    std::string format = a.value("--format").value_or("csv");
    if (format != "csv" && format != "json")
        return complain("export-feedback", "--format takes csv or json", 2);
    auto range = rangeOf(a, "export-feedback");
    if (!range) return 2;
    Context ctx(a.dataDir, a.database);
    auto entries = ctx.db.feedback.list(range->after, range->limit);
    // Only CSV has a header row; the rows end in CRLF, as RFC 4180 prescribes.
    if (format == "csv") std::cout << "id,time,kind,account,contact,text\r\n";
    for (const auto& f : entries) {
        if (format == "csv") {
            // The id is written unquoted because a number cannot start a formula. The time is
            // local text here, whereas JSON carries createdAt as stored.
            std::cout << f.id << ',' << csvCell(localDateTime(f.createdAt)) << ','
                      << csvCell(f.kind) << ',' << csvCell(f.uid) << ',' << csvCell(f.contact)
                      << ',' << csvCell(f.text) << "\r\n";
        } else {
            std::cout << nlohmann::json{{"id", f.id},           {"at", f.createdAt},
                                        {"kind", f.kind},       {"account", f.uid},
                                        {"contact", f.contact}, {"text", f.text}}
                             .dump()
                      << '\n';
        }
    }
    // A failed write, such as a closed pipe or a full disk, shows up at the flush and is reported
    // with status 1 rather than passing as success.
    return std::cout.flush() ? 0 : complain("export-feedback", "cannot write the output");
}

}  // namespace

// The two lists name the options that take a value and the bare flags, matching the a.value and
// a.flag calls. The two zeros admit no positional arguments.
std::vector<CommandSpec> feedbackCommands() {
    return {
        {"list-feedback",
         "[--after ID] [--limit N]",
         "show feedback, oldest first",
         "Each entry: its id, time, kind (feature, bug, other), account and contact, then the\n"
         "text indented. --after ID shows only newer entries (e.g. the last id you read).\n",
         {"--after", "--limit"},
         {},
         0,
         0,
         list},
        {"export-feedback",
         "[--format csv|json] [--after ID] [--limit N]",
         "write feedback to standard output as CSV or JSON lines",
         "CSV (the default) has a header row and quotes every text; a text starting with = + - @\n"
         "gets a leading ' so that spreadsheets do not run it. JSON writes one object per line.\n"
         "  qimu-server export-feedback > feedback.csv\n",
         {"--format", "--after", "--limit"},
         {},
         0,
         0,
         exportAll},
    };
}

}  // namespace qimu
