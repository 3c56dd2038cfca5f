#include "rate_limit.h"

#include <iterator>

namespace qimu {

RateLimiter::Window& RateLimiter::windowOf(const std::string& key, Clock::time_point now) {
    // Forget finished windows now and then, so that many callers cannot grow the map forever.
    constexpr size_t kPruneAt = 10000;
    if (windows_.size() >= kPruneAt)
        std::erase_if(windows_, [&](const auto& w) { return now - w.second.start >= window_; });
    Window& w = windows_[key];
    if (w.count == 0 || now - w.start >= window_) w = {now, 0};
    return w;
}

void RateLimiter::configure(std::int64_t limit, Clock::duration window) {
    std::lock_guard lock(mutex_);
    limit_ = limit;
    window_ = window;
    windows_.clear();
}

void RateLimiter::share(AttemptCounts& counts, std::string name) {
    shared_ = &counts;
    name_ = std::move(name);
}

namespace {

std::int64_t millis(AttemptCounter::Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

AttemptCounter::Clock::duration RateLimiter::take(const std::string& key, Clock::time_point now,
                                                  std::int64_t amount) {
    if (shared_)
        return std::chrono::milliseconds(
            shared_->take(name_, key, limit_, millis(window_), amount));
    std::lock_guard lock(mutex_);
    Window& w = windowOf(key, now);
    if (w.count + amount > limit_) return w.start + window_ - now;
    w.count += amount;
    return Clock::duration::zero();
}

AttemptCounter::Clock::duration RateLimiter::wait(const std::string& key, Clock::time_point now) {
    if (shared_)
        return std::chrono::milliseconds(shared_->wait(name_, key, limit_, millis(window_)));
    std::lock_guard lock(mutex_);
    Window& w = windowOf(key, now);
    return w.count >= limit_ ? w.start + window_ - now : Clock::duration::zero();
}

}  // namespace qimu
