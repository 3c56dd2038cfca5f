#include "rate_limit.h"

#include <iterator>

namespace qimu {

bool RateLimiter::allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Forget finished windows now and then, so that many callers cannot grow the map forever.
    constexpr size_t kPruneAt = 10000;
    if (windows_.size() >= kPruneAt)
        std::erase_if(windows_, [&](const auto& w) { return now - w.second.start >= window_; });
    Window& w = windows_[key];
    if (w.count == 0 || now - w.start >= window_) w = {now, 0};
    if (w.count >= limit_) return false;
    ++w.count;
    return true;
}

}  // namespace qimu
