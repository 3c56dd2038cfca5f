// set-holidays: publishes a year's statutory days off and make-up working days, which the apps'
// calendars, timetables and statistics follow.
#include <cstdio>

#include "catalog.h"
#include "cli/command.h"
#include "cli/support.h"
#include "holidays.h"

namespace qimu {

namespace {

using nlohmann::json;

// Derives from runtime_error, so the one catch around the catalogue update reports it like any
// other failure there.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Validates the year, then reads and converts FILE before the catalogue is touched, then rewrites
// the "holidays" section and prints a summary. Usage errors exit with 2 and read or write failures
// with 1.
int setHolidays(const CommandArgs& a) {
    const std::string command = "set-holidays";
    // The spec demands at least one positional, so index 0 exists.
    const std::string& yearText = a.positional[0];
    const auto year = wholeNumber(yearText);
    // The text itself becomes the catalogue key, so it must be exactly four digits. "02027" parses
    // as 2027 but has five characters, so it is refused instead of being stored under the key
    // "02027".
    if (!year || yearText.size() != 4 || *year < kFirstHolidayYear || *year > kLastHolidayYear)
        return complain(command,
                        "YEAR is a year from " + std::to_string(kFirstHolidayYear) + " to " +
                            std::to_string(kLastHolidayYear) + ", such as 2027",
                        2);
    const bool remove = a.flag("--remove");
    if (remove && a.positional.size() != 1) return complain(command, "--remove takes no FILE", 2);
    if (!remove && a.positional.size() != 2) return complain(command, "FILE is missing", 2);

    json table;
    if (!remove) {
        const std::string& name = a.positional[1];
        auto text = readInput(name);
        if (!text) return complain(command, "cannot read " + name);
        // With exceptions disabled, parsing yields a discarded value instead of throwing.
        json file = json::parse(*text, nullptr, false);
        if (file.is_discarded()) return complain(command, name + " is not JSON");
        try {
            // Complaints about the table arrive as runtime_error and are prefixed with the file
            // name.
            table = holidayYearFromFile(static_cast<int>(*year), file);
        } catch (const std::runtime_error& e) {
            return complain(command, name + ": " + e.what());
        }
    }
    // Looked up once, for the wording of both the refusal and the success message.
    const bool builtin = builtinHolidays().contains(yearText);
    try {
        Catalog::updateSection(a.dataDir / "catalog.json", "holidays", [&](json section) {
            checkHolidaySection(section);  // a hand-edited section is mended by hand, not here
            json& years = section["years"];
            // A missing or non-object "years" starts empty, so publishing the first year works.
            if (!years.is_object()) years = json::object();
            if (!remove) {
                years[yearText] = table;
            } else if (!years.erase(yearText)) {
                throw Refused(yearText + " is not published in catalog.json" +
                              (builtin ? "; its built-in table is served" : ""));
            }
            // The edited section goes back to updateSection.
            return section;
        });
    } catch (const std::runtime_error& e) {
        return complain(command, e.what());
    }
    // Printed only when the update did not throw.
    if (remove)
        std::printf("holidays %s withdrawn%s\n", yearText.c_str(),
                    builtin ? "; the built-in table is served again" : "");
    else
        std::printf("holidays %s: %s\n", yearText.c_str(), describeHolidayYear(table).c_str());
    return 0;
}

}  // namespace

std::vector<CommandSpec> holidayCommands() {
    return {
        {"set-holidays",
         "YEAR FILE | YEAR --remove",
         "publish a year's statutory holidays and make-up working days",
         "Reads the State Council's schedule for YEAR from FILE (- for standard input), JSON:\n"
         "  {\"off\": [{\"name\": \"元旦\", \"from\": \"2027-01-01\", \"to\": \"2027-01-03\"},\n"
         "           {\"name\": \"春节\", \"from\": \"2027-02-05\", \"to\": \"2027-02-12\"}],\n"
         "   \"work\": [\"2027-02-14\", \"2027-02-20\"]}\n"
         "Each break of days off has a name of at most 8 characters (\"to\" may be left out for\n"
         "one day); \"work\" lists the make-up working days. Every date must lie in YEAR, and no\n"
         "day may be off twice or both off and working. Writes the \"holidays\" section of\n"
         "DIR/catalog.json, which a running server answers at once (GET /api/catalog/holidays)\n"
         "and the apps pick up. --remove withdraws YEAR; the years built into the server (2025,\n"
         "2026) are served whenever nothing is published for them.\n",
         {},
         {"--remove"},
         1,
         2,
         setHolidays},
    };
}

}  // namespace qimu
