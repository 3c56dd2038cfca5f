// add-quotes: sentences for the daily quote.
#include <cstdio>
#include <sstream>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"
#include "validation.h"

namespace qimu {

namespace {

// "TEXT<TAB>AUTHOR<TAB>ORIGIN<TAB>IMAGE", the last three optional.
std::optional<Quote> parseLine(const std::string& line, std::string& error) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(trim(f));
    // Missing trailing fields are padded with empty strings, and fields past the fourth are
    // dropped. A line "text" alone gives {"text", "", "", ""}.
    fields.resize(4);
    // These are the limits for sentence, author, origin and image, in field order.
    const size_t limits[] = {500, 50, 100, 500};
    for (size_t i = 0; i < 4; ++i)
        if (!isPlainText(fields[i]) || *utf8Length(fields[i]) > limits[i]) {
            error =
                "fields must be plain text: sentence up to 500 characters, author 50, origin "
                "100, image 500";
            return std::nullopt;
        }
    if (fields[0].empty()) {
        error = "the sentence is empty";
        return std::nullopt;
    }
    const std::string& image = fields[3];
    // The image must be an absolute web address or a path on this server starting with /.
    if (!image.empty() && !image.starts_with("https://") && !image.starts_with("http://") &&
        !image.starts_with("/")) {
        error = "the image must be an http(s) address or a path on this server";
        return std::nullopt;
    }
    return Quote{fields[0], fields[1], fields[2], fields[3], "operator"};
}

// Parses the whole input first; a single bad line aborts with status 2 before anything is stored.
int addQuotes(const CommandArgs& a) {
    auto text = readInput(a.positional[0]);
    if (!text) return complain("add-quotes", "cannot read " + a.positional[0]);
    std::vector<Quote> quotes;
    std::istringstream lines(*text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Strips the CR of CRLF files, which getline leaves on each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The # test looks at the untrimmed line, so "  # x" is not a comment and is parsed as a
        // sentence.
        if (trim(line).empty() || line.starts_with("#")) continue;
        std::string error;
        auto q = parseLine(line, error);
        // `number` counts every physical line, skipped ones included, so the message matches the
        // line number in the file.
        if (!q) return complain("add-quotes", "line " + std::to_string(number) + ": " + error, 2);
        quotes.push_back(std::move(*q));
    }
    if (quotes.empty()) return complain("add-quotes", "no sentences in " + a.positional[0], 2);
    Context ctx(a.dataDir, a.database);
    int added = ctx.db.quotes.add(quotes, a.flag("--replace"), nowMs());
    // The total is read back from the store after the add.
    std::printf("added %d sentence(s); %zu in all\n", added, ctx.db.quotes.all().size());
    return 0;
}

}  // namespace

std::vector<CommandSpec> quoteCommands() {
    return {
        {"add-quotes",
         "FILE [--replace]",
         "add sentences for the daily quote",
         "FILE (- for standard input) holds one sentence per line:\n"
         "  SENTENCE<TAB>AUTHOR<TAB>ORIGIN<TAB>IMAGE\n"
         "where all but the sentence may be left out. IMAGE is a picture address (http(s) or\n"
         "/uploads/...); without one the app shows its default picture. Blank lines and lines\n"
         "starting with # are skipped, sentences already stored are not added twice.\n"
         "--replace removes every stored sentence (the built-in ones too) first. The sentence\n"
         "of today stays until tomorrow unless it was removed.\n",
         {},
         {"--replace"},
         1,
         1,
         addQuotes},
    };
}

}  // namespace qimu
