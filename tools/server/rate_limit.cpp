// SPDX-License-Identifier: GPL-3.0-or-later
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

// Refills a key's bucket by the time since its last request, caps it at the burst, and takes one
// token if there is one. The mutex covers the sweep as well.
bool RateLimit::allow(const std::string& key, int& retry_after) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    forget_full(now);
    auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& bucket = it->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.seen).count();
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed * per_second_);
    bucket.seen = now;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    // Rounded up to whole seconds: with 0.25 tokens at 0.5 per second, 1.5 becomes 2.
    retry_after = std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / per_second_)));
    return false;
}

void RateLimit::forget_full(std::chrono::steady_clock::time_point now) {
    if (now - swept_ < std::chrono::minutes(1)) return;
    swept_ = now;
    const double refill_seconds = burst_ / per_second_;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        // Unused this long, a bucket would be full, just like a new one.
        if (std::chrono::duration<double>(now - it->second.seen).count() > refill_seconds)
            it = buckets_.erase(it);
        else
            ++it;
    }
}
