// SPDX-License-Identifier: GPL-3.0-or-later
// Requests counted per key (a client's address, a class) in a token bucket: `burst` at once,
// then `per_second` on average; what goes beyond is refused until tokens have come back.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

class RateLimit {
public:
    RateLimit(double per_second, double burst) : per_second_(per_second), burst_(burst) {}
    // False when `key` has spent its tokens; `retry_after` then says in how many seconds one
    // comes back.
    bool allow(const std::string& key, int& retry_after);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point seen;
    };
    // Buckets full again are forgotten now and then, so that the table stays small.
    void forget_full(std::chrono::steady_clock::time_point now);

    double per_second_, burst_;
    std::map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point swept_{};
    std::mutex mutex_;
};
