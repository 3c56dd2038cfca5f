// The counts of the abuse limits, kept in the database when several servers share it, so that
// a limit holds for all of them together. Windows start at a key's first attempt and are timed
// by the database's clock, which every server sees alike.
#pragma once

#include <cstdint>
#include <string>

namespace qimu {

class Database;

class AttemptCounts {
  public:
    explicit AttemptCounts(Database& db) : db_(db) {}

    // Counts `amount` for `key` of the limit `name` unless that would pass `limit` in the
    // current window; answers the milliseconds to wait then, 0 when counted.
    std::int64_t take(const std::string& name, const std::string& key, std::int64_t limit,
                      std::int64_t windowMs, std::int64_t amount);
    // The milliseconds `key` must wait, without counting.
    std::int64_t wait(const std::string& name, const std::string& key, std::int64_t limit,
                      std::int64_t windowMs);

  private:
    Database& db_;
};

}  // namespace qimu
