// Abuse limits: attempts counted per key in fixed time windows, those over the limit refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "db/attempt_counts.h"

namespace qimu {

// Where the counts live: in this process, or in the database that several servers share.
class AttemptCounter {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~AttemptCounter() = default;
    // Counts an attempt for `key` unless it has used up its window; gives how long it must
    // wait then, zero when the attempt is allowed.
    // `amount` counts a larger attempt (bytes of an upload) at once.
    virtual Clock::duration take(const std::string& key, Clock::time_point now,
                                 std::int64_t amount = 1) = 0;
    // How long `key` must wait, without counting an attempt.
    virtual Clock::duration wait(const std::string& key, Clock::time_point now) = 0;

    bool allow(const std::string& key, Clock::time_point now = Clock::now()) {
        return take(key, now) == Clock::duration::zero();
    }
};

class RateLimiter : public AttemptCounter {
  public:
    RateLimiter(std::int64_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    Clock::duration take(const std::string& key, Clock::time_point now,
                         std::int64_t amount = 1) override;
    Clock::duration wait(const std::string& key, Clock::time_point now) override;
    // Changes the limit (before serving: counts so far are forgotten).
    void configure(std::int64_t limit, Clock::duration window);
    // Keeps the counts in the database under `name` from now on, shared with the other
    // servers of that database.
    void share(AttemptCounts& counts, std::string name);

  private:
    struct Window {
        Clock::time_point start;
        std::int64_t count = 0;
    };
    Window& windowOf(const std::string& key, Clock::time_point now);

    std::int64_t limit_;
    Clock::duration window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    AttemptCounts* shared_ = nullptr;
    std::string name_;
};

}  // namespace qimu
