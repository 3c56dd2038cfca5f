/*
 * Turns epoch milliseconds into the server's local calendar: the current time, the local day as
 * text and as a day count, and a date and time to the minute. Each conversion goes through
 * localTm, which applies localtime_r to whole seconds.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qimu {

namespace {

std::tm localTm(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LocalDay localDay(std::int64_t ms) {
    std::tm tm = localTm(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    using namespace std::chrono;
    // The count comes from the local date, not from ms / 86400000: in a zone eight hours ahead of
    // UTC, 20:00 UTC already counts as the next day.
    auto day = sys_days(year(tm.tm_year + 1900) / month(tm.tm_mon + 1) / tm.tm_mday);
    return {text, day.time_since_epoch().count()};
}

std::string localDateTime(std::int64_t ms) {
    std::tm tm = localTm(ms);
    char text[24];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

}  // namespace qimu
