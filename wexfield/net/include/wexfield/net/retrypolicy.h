#pragma once

#include "os/urlloading/httpurlresponse.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace wx {

// How often and how long the HTTP client waits before it tries a request again.
struct RetryPolicy {
    // Maps the closed range [lower, upper] of seconds to a number of seconds in it.
    using Jitter = std::function<double(double lower, double upper)>;

    // Tries in all while answers keep a retryable status, the first try included.
    std::int64_t maxAttempts = 0;
    // Upper bound of the wait before the first retry, in seconds; doubles per retry.
    double baseDelay = 0;
    // Cap of every wait, a server's Retry-After included, in seconds.
    double maxDelay = 0;
    std::set<std::int64_t> retryableStatuses;

    // 4 tries, 0.5 s, 30 s; 429, 500, 502, 503 and 504.
    static const RetryPolicy& default_();

    bool shouldRetry(std::int64_t status) const { return retryableStatuses.contains(status); }

    // The Retry-After header read as a C-locale floating-point number (decimal,
    // hexadecimal, infinity or not-a-number forms) after trimming spaces and tabs; none
    // when absent or not entirely one number (an HTTP date, for one).
    static std::optional<double> retryAfterSeconds(const os::HTTPURLResponse& response);

    // The wait before the next try after forAttempt retries, or none when no further try
    // is allowed: a Retry-After value capped at maxDelay, else jitter over
    // [0, min(baseDelay * 2^forAttempt, maxDelay)]. A negative Retry-After waits 0 s; one
    // that is not a number counts as absent.
    std::optional<double> delay(std::int64_t forAttempt, std::optional<double> retryAfter,
                                const Jitter& jitter) const;

    // Delays compare numerically: a not-a-number delay equals nothing.
    bool operator==(const RetryPolicy&) const = default;
};

} // namespace wx
