// The statutory holidays of the catalogue section "holidays": per year, a map from "MM-DD" to
// {"t": short name, "k": "休"} for a day off or {"t": "班", "k": "班"} for a make-up working day,
// the shape of the application's own built-in tables. The State Council publishes each year's
// schedule in the autumn before it; the operator publishes it with set-holidays, and the
// built-in years are served wherever the operator has published nothing for them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qimu {

inline constexpr int kFirstHolidayYear = 1900;
inline constexpr int kLastHolidayYear = 2100;
inline constexpr size_t kMaxHolidayName = 8;  // characters

// The years built into this server: {"2025": {...}, "2026": {...}}.
const nlohmann::json& builtinHolidays();

// The answer of GET /api/catalog/holidays without its ok: {"years": {...}}, the section's years
// over the built-in ones.
nlohmann::json servedHolidays(const nlohmann::json& section);

// Checks a section as catalog.json holds it; throws std::runtime_error naming the fault.
void checkHolidaySection(const nlohmann::json& section);

// One year's table from the operator's file:
//   {"off": [{"name": "春节", "from": "2027-02-05", "to": "2027-02-12"}, ...],
//    "work": ["2027-02-14", ...]}
// ("to" may be left out for a single day). Throws std::runtime_error with a message for the
// operator.
nlohmann::json holidayYearFromFile(int year, const nlohmann::json& file);

// "29 days off (元旦 1, 春节 8, ...), 6 working days" for a year's table.
std::string describeHolidayYear(const nlohmann::json& table);

}  // namespace qimu
