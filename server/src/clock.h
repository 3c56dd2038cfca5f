// The server's notion of now: epoch milliseconds, and the calendar day in its time zone.
#pragma once

#include <cstdint>
#include <string>

namespace qimu {

std::int64_t nowMs();

struct LocalDay {
    std::string text;     // "YYYY-MM-DD"
    std::int64_t number;  // days since 1970-01-01
};

// The day of the epoch time `ms` in the server's local time zone (TZ).
LocalDay localDay(std::int64_t ms);

// "YYYY-MM-DD HH:MM" in the local time zone, for operator listings.
std::string localDateTime(std::int64_t ms);

}  // namespace qimu
