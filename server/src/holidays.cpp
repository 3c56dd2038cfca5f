/*
 * Builds per-year holiday tables in which each "MM-DD" key maps to either a named day off {"t":
 * name, "k": "休"} or a working day {"t": "班", "k": "班"}. Every table is filled through YearTable,
 * so the built-in years and years read from a file both refuse a day listed twice. The built-in
 * years are built once and kept in a static object. servedHolidays lays the configured years over
 * them, and checkHolidaySection checks a configured section against the same two entry shapes.
 * Every refusal is thrown as Fault, whose message names the field or date at fault.
 */
#include "holidays.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "validation.h"

namespace qimu {

namespace {

using nlohmann::json;
namespace chrono = std::chrono;

// One range of days off, with both ends inclusive and given as "MM-DD"; a single day has the same
// `from` and `to`.
struct Break {
    const char* from;
    const char* to;
    const char* name;
};

struct BuiltinYear {
    int year;
    std::vector<Break> off;
    std::vector<const char*> work;
};

// The State Council's notices for 2025 and 2026, as ranges: the same tables as the
// application's own (ui/lib/lunar.js); tests/ui/holidays-server.test.js holds the two together.
const BuiltinYear kBuiltin[] = {
    {2025,
     {{"01-01", "01-01", "元旦"},
      {"01-28", "02-04", "春节"},
      {"04-04", "04-06", "清明"},
      {"05-01", "05-05", "劳动"},
      {"05-31", "06-02", "端午"},
      {"10-01", "10-05", "国庆"},
      {"10-06", "10-06", "中秋"},
      {"10-07", "10-08", "国庆"}},
     {"01-26", "02-08", "04-27", "09-28", "10-11"}},
    {2026,
     {{"01-01", "01-03", "元旦"},
      {"02-15", "02-23", "春节"},
      {"04-04", "04-06", "清明"},
      {"05-01", "05-05", "劳动"},
      {"06-19", "06-21", "端午"},
      {"09-25", "09-27", "中秋"},
      {"10-01", "10-07", "国庆"}},
     {"01-04", "02-14", "02-28", "05-09", "09-20", "10-10"}},
};

// The one error type used here, so callers can catch it as a std::runtime_error and show its
// message.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An empty string is refused, so number() below is only reached on at least one ASCII digit.
bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Expects digits() to have held already; callers pass only two or four digits, so the result
// cannot overflow.
int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// "MM-DD" of `year`, when it names a day of that year.
std::optional<chrono::year_month_day> monthDay(int year, std::string_view text) {
    // Only the shape is checked here; "02-30" passes and is refused by ok() below, while "2-30"
    // fails on its size.
    if (text.size() != 5 || text[2] != '-' || !digits(text.substr(0, 2)) || !digits(text.substr(3)))
        return std::nullopt;
    chrono::year_month_day day{chrono::year{year},
                               chrono::month{static_cast<unsigned>(number(text.substr(0, 2)))},
                               chrono::day{static_cast<unsigned>(number(text.substr(3)))}};
    // ok() also follows leap years: "02-29" is refused for 2025 but accepted for 2028.
    if (!day.ok()) return std::nullopt;
    return day;
}

// Zero-padded, so 5 March becomes "03-05"; this makes std::map's string order the calendar order,
// which describeHolidayYear depends on.
std::string key(chrono::year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u", static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

std::string dateText(chrono::year_month_day day) {
    return std::to_string(static_cast<int>(day.year())) + "-" + key(day);
}

json offDay(const std::string& name) { return {{"t", name}, {"k", "休"}}; }
json workDay() { return {{"t", "班"}, {"k", "班"}}; }

// Counts code points rather than bytes; text that is not valid UTF-8 has no length and is refused,
// and so is a name with surrounding whitespace.
bool isName(const std::string& name) {
    auto length = utf8Length(name);
    return isPlainText(name) && length && *length >= 1 && *length <= kMaxHolidayName &&
           trim(name) == name;
}

// Builds one year's table from ranges of days off and a list of working days, refusing a day
// that is listed twice.
class YearTable {
  public:
    void off(chrono::year_month_day from, chrono::year_month_day to, const std::string& name) {
        // Steps through sys_days, so a range may cross a month: 01-28 to 02-04 adds eight days.
        // emplace never overwrites, so a repeated day is reported instead of silently renamed.
        for (chrono::sys_days d = from; d <= chrono::sys_days(to); d += chrono::days(1)) {
            auto [it, added] = table_.emplace(key(d), offDay(name));
            if (!added)
                throw Fault(dateText(d) + " is off twice (" + it->second["t"].get<std::string>() +
                            " and " + name + ")");
        }
    }
    void work(chrono::year_month_day day) {
        auto [it, added] = table_.emplace(key(day), workDay());
        if (added) return;
        // The existing entry's "k" tells whether the day was a repeat in the working list or
        // clashes with a day off.
        if (it->second["k"] == "班") throw Fault(dateText(day) + " is listed twice in work");
        throw Fault(dateText(day) + " is both off (" + it->second["t"].get<std::string>() +
                    ") and a working day");
    }
    // Only callable on an rvalue (std::move(table)), so the map is moved into the JSON object
    // rather than copied.
    json done() && { return json(std::move(table_)); }

  private:
    std::map<std::string, json> table_;
};

json builtinYear(const BuiltinYear& y) {
    YearTable table;
    for (const Break& b : y.off)
        table.off(*monthDay(y.year, b.from), *monthDay(y.year, b.to), b.name);
    // Working days go in after every range of days off, so a working day inside a break raises the
    // "both off" Fault.
    for (const char* day : y.work) table.work(*monthDay(y.year, day));
    return std::move(table).done();
}

// A full date "YYYY-MM-DD" inside `year`.
chrono::year_month_day dateIn(int year, const json& value, const std::string& where) {
    if (!value.is_string())
        throw Fault(where + " must be a date such as \"" + std::to_string(year) + "-10-01\"");
    const std::string text = value;
    // "2026-10-01" splits into year 2026 and "10-01"; any other length or a non-digit year skips
    // straight to the Fault below.
    auto day = text.size() == 10 && text[4] == '-' && digits(text.substr(0, 4))
                   ? monthDay(number(text.substr(0, 4)), std::string_view(text).substr(5))
                   : std::nullopt;
    if (!day) throw Fault(where + ": \"" + text + "\" is not a date (YYYY-MM-DD)");
    // A real date in another year is refused too: "2025-12-31" given for 2026.
    if (static_cast<int>(day->year()) != year)
        throw Fault(where + ": " + text + " is not in " + std::to_string(year));
    return *day;
}

// Rejects any key not listed; it does not require the listed keys to be present.
void onlyFields(const json& object, std::initializer_list<const char*> names,
                const std::string& where) {
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const char* n : names) known = known || name == n;
        if (!known) throw Fault(where + ": unknown field \"" + name + "\"");
    }
}

}  // namespace

const json& builtinHolidays() {
    // Built on the first call only; later calls return the same object.
    static const json years = [] {
        json out = json::object();
        for (const auto& y : kBuiltin) out[std::to_string(y.year)] = builtinYear(y);
        return out;
    }();
    return years;
}

json servedHolidays(const json& section) {
    json years = builtinHolidays();
    // A configured year replaces the built-in year whole, not day by day; a "years" that is not an
    // object is ignored here.
    if (auto it = section.find("years"); it != section.end() && it->is_object())
        for (const auto& [year, table] : it->items()) years[year] = table;
    return {{"years", years}};
}

void checkHolidaySection(const json& section) {
    if (!section.is_object()) throw Fault("holidays must be an object");
    try {
        onlyFields(section, {"years"}, "holidays");
        auto years = section.find("years");
        if (years == section.end()) return;
        if (!years->is_object()) throw Fault("holidays: years must be an object");
        for (const auto& [yearText, table] : years->items()) {
            const std::string where = "holidays " + yearText;
            // Only exactly four digits are read as a year; anything else becomes 0 before the
            // range check.
            int year = digits(yearText) && yearText.size() == 4 ? number(yearText) : 0;
            if (year < kFirstHolidayYear || year > kLastHolidayYear)
                throw Fault("holidays: \"" + yearText + "\" is not a year from " +
                            std::to_string(kFirstHolidayYear) + " to " +
                            std::to_string(kLastHolidayYear));
            if (!table.is_object()) throw Fault(where + " must be an object of days");
            for (const auto& [day, entry] : table.items()) {
                if (!monthDay(year, day))
                    throw Fault(where + ": \"" + day + "\" is not a day of the year (MM-DD)");
                const auto t = entry.is_object() ? entry.find("t") : entry.end();
                const bool named = t != entry.end() && t->is_string() && isName(*t);
                // Comparing the whole entry with offDay or workDay rules out extra keys: {"t":
                // "x", "k": "休", "n": 1} is refused.
                if (!(named && entry == offDay(*t)) && entry != workDay())
                    throw Fault(where + ", " + day +
                                ": must be {\"t\": a name of at most 8 characters, \"k\": "
                                "\"休\"} or {\"t\": \"班\", \"k\": \"班\"}");
            }
        }
    } catch (const json::exception& e) {
        throw Fault(std::string("holidays: ") + e.what());
    }
}

json holidayYearFromFile(int year, const json& file) {
    if (!file.is_object()) throw Fault("the file must be a JSON object with \"off\" and \"work\"");
    onlyFields(file, {"off", "work"}, "the file");
    auto off = file.find("off");
    // At least one break is required, while "work" below may be left out.
    if (off == file.end() || !off->is_array() || off->empty())
        throw Fault(
            "\"off\" must list the days off: [{\"name\": \"春节\", \"from\": \"YYYY-MM-DD\", "
            "\"to\": \"YYYY-MM-DD\"}, ...]");
    YearTable table;
    for (size_t i = 0; i < off->size(); ++i) {
        const json& entry = (*off)[i];
        const std::string where = "off[" + std::to_string(i) + "]";
        if (!entry.is_object()) throw Fault(where + " must be {\"name\", \"from\", \"to\"}");
        onlyFields(entry, {"name", "from", "to"}, where);
        auto name = entry.find("name");
        if (name == entry.end() || !name->is_string() || !isName(*name))
            throw Fault(where + ": the name must be 1 to " + std::to_string(kMaxHolidayName) +
                        " characters of plain text" +
                        (name != entry.end() && name->is_string()
                             ? " (\"" + name->get<std::string>() + "\")"
                             : std::string()));
        // A missing "from" becomes null and gets dateIn's "must be a date" message; a missing "to"
        // makes a one-day break.
        auto from = dateIn(year, entry.value("from", json()), where + ".from");
        auto to = entry.contains("to") ? dateIn(year, entry["to"], where + ".to") : from;
        if (to < from)
            throw Fault(where + ": to " + dateText(to) + " is before from " + dateText(from));
        table.off(from, to, *name);
    }
    if (auto work = file.find("work"); work != file.end()) {
        if (!work->is_array()) throw Fault("\"work\" must list the working days: [\"YYYY-MM-DD\"]");
        for (size_t i = 0; i < work->size(); ++i)
            table.work(dateIn(year, (*work)[i], "work[" + std::to_string(i) + "]"));
    }
    return std::move(table).done();
}

std::string describeHolidayYear(const json& table) {
    // Groups consecutive days off that share a name, and working days do not end a group. In the
    // built-in 2025 table, 10-01 to 10-08 yields "国庆 5, 中秋 1, 国庆 2".
    std::vector<std::pair<std::string, int>> breaks;  // in the order of the year
    int off = 0, work = 0;
    for (const auto& [day, entry] : table.items()) {
        if (entry.value("k", "") == "班") {
            ++work;
            continue;
        }
        ++off;
        const std::string name = entry.value("t", "");
        if (breaks.empty() || breaks.back().first != name) breaks.emplace_back(name, 0);
        ++breaks.back().second;
    }
    std::string text = std::to_string(off) + " days off (";
    for (size_t i = 0; i < breaks.size(); ++i)
        text += (i ? ", " : "") + breaks[i].first + " " + std::to_string(breaks[i].second);
    // For example "12 days off (元旦 3, 春节 9), 2 working days".
    return text + "), " + std::to_string(work) + " working days";
}

}  // namespace qimu
