// Counts attempts per key in fixed time windows and refuses those over the limit.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qimu {

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int limit, Clock::duration window) : limit_(limit), window_(window) {}

    // Counts an attempt for `key`; false when the key has used up its window.
    bool allow(const std::string& key, Clock::time_point now = Clock::now());

  private:
    struct Window {
        Clock::time_point start;
        int count = 0;
    };
    int limit_;
    Clock::duration window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace qimu
