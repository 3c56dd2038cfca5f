/*
 * Implements AttemptCounts over the attempt_counts table, taking every time from the database's
 * clock rather than the caller's. take counts an attempt with one upsert inside a write
 * transaction and answers the wait, while wait only reads it. Every thousandth take in this
 * process also deletes rows whose window began more than a week ago.
 */
#include "db/attempt_counts.h"

#include <atomic>

#include "db/database.h"

namespace qimu {

namespace {

// Current epoch milliseconds in PostgreSQL SQL. clock_timestamp() gives the time of the call, not
// the start of the transaction, so a write that is run again sees a fresh time.
constexpr const char* kNow = "(extract(epoch from clock_timestamp()) * 1000)::bigint";

}  // namespace

std::int64_t AttemptCounts::take(const std::string& name, const std::string& key,
                                 std::int64_t limit, std::int64_t windowMs, std::int64_t amount) {
    // An amount above the limit could never be counted, so this answers a whole window without
    // touching the table.
    if (amount > limit) return windowMs;
    // One statement per attempt: a new window starts when the old one is over; the count
    // grows unless it would pass the limit, and `refused` records which happened.
    auto answer = db_.write([&](sql::Db& db) {
        // The RETURNING wait is the window's end minus now. For example, with a window that
        // started at 10000, windowMs 60000 and now 30000, the wait is 40000 ms.
        auto s = db.prepare(std::string("WITH now AS (SELECT ") + kNow +
                            " AS ms) "
                            "INSERT INTO attempt_counts AS a (name, key, window_start, count) "
                            "SELECT ?1, ?2, now.ms, ?3 FROM now "
                            "ON CONFLICT (name, key) DO UPDATE SET "
                            "window_start = CASE WHEN excluded.window_start - a.window_start >= ?4 "
                            "THEN excluded.window_start ELSE a.window_start END, "
                            "count = CASE WHEN excluded.window_start - a.window_start >= ?4 "
                            "THEN ?3 WHEN a.count + ?3 <= ?5 THEN a.count + ?3 ELSE a.count END, "
                            "refused = CASE WHEN excluded.window_start - a.window_start >= ?4 "
                            "THEN 0 WHEN a.count + ?3 <= ?5 THEN 0 ELSE 1 END "
                            "RETURNING refused, window_start + ?4 - " +
                            kNow);
        s.bind(1, name).bind(2, key).bind(3, amount).bind(4, windowMs).bind(5, limit);
        s.step();
        // The pair is the refused flag and the milliseconds until the window ends.
        return std::pair{s.int64(0) != 0, s.int64(1)};
    });
    // Now and then forget windows long over, so that many callers cannot grow the table.
    static std::atomic<unsigned> attempts{0};
    if (++attempts % 1000 == 0)
        db_.write([&](sql::Db& db) {
            db.prepare(std::string("DELETE FROM attempt_counts WHERE window_start < ") + kNow +
                       " - ?")
                .bind(1, std::int64_t{7} * 24 * 3600 * 1000)
                .run();
        });
    // A refusal is answered as at least 1 ms, so it can never read as 0, which means counted.
    return answer.first ? std::max<std::int64_t>(answer.second, 1) : 0;
}

std::int64_t AttemptCounts::wait(const std::string& name, const std::string& key,
                                 std::int64_t limit, std::int64_t windowMs) {
    auto db = db_.read();
    auto s = db->prepare(std::string("SELECT window_start + ?1 - ") + kNow +
                         " FROM attempt_counts WHERE name = ?2 AND key = ?3 AND count >= ?4");
    s.bind(1, windowMs).bind(2, name).bind(3, key).bind(4, limit);
    // With no row, or a count still under the limit, the wait is 0. A window that is already over
    // is clamped to 0 rather than going negative.
    return s.step() ? std::max<std::int64_t>(s.int64(0), 0) : 0;
}

}  // namespace qimu
