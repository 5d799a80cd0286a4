/*
 * Checks RetryPolicy: its shared default, which statuses it retries, field-by-field equality, how
 * a Retry-After header turns into seconds, and how delay() picks the wait before another attempt.
 * answerWithRetryAfter wraps the header text under test in a 429 response, which is the input
 * retryAfterSeconds reads. UpperJitter is handed to delay() as its jitter function. Each case
 * therefore records the range delay() asked to draw from and gets a fixed result, the upper end of
 * that range.
 */
#include "wexfield/net/retrypolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using wx::RetryPolicy;

namespace {

os::HTTPURLResponse answerWithRetryAfter(std::optional<QString> value) {
    os::HTTPHeaderFields fields;
    // With no value the field is left out entirely, so the absent case and the empty-text case
    // reach retryAfterSeconds as two different responses.
    if (value)
        fields.set(u"retry-after"_s, *value);
    return os::HTTPURLResponse(QUrl(u"https://time.example.com/api/me"_s), 429, fields);
}

// The upper end of the range it is given, and the range it was asked for.
struct UpperJitter {
    // Points at the caller's optional, so each call leaves the requested range behind. A case in
    // which delay() never draws keeps it nullopt, which matches a nullopt jitterRange in the
    // table.
    std::optional<std::pair<double, double>>* asked;
    double operator()(double lower, double upper) const {
        *asked = {lower, upper};
        // Returning the upper end makes back-off deterministic: the default policy at attempt 2
        // asks for 0 to 2 and so waits 2 seconds.
        return upper;
    }
};

} // namespace

TEST(RetryPolicy, TheDefaultPolicy) {
    const RetryPolicy& policy = RetryPolicy::default_();
    EXPECT_EQ(policy.maxAttempts, 4);
    EXPECT_EQ(policy.baseDelay, 0.5);
    EXPECT_EQ(policy.maxDelay, 30);
    EXPECT_EQ(policy.retryableStatuses, (std::set<std::int64_t>{429, 500, 502, 503, 504}));
    // Both calls must give the same address, because default_ returns one shared instance rather
    // than a new copy per call.
    EXPECT_EQ(&policy, &RetryPolicy::default_());
}

// 408, 501 and 505 are refused even though they are error statuses. Only the listed set counts,
// not a whole status class.
TEST(RetryPolicy, ShouldRetryOnlyItsStatuses) {
    const RetryPolicy& policy = RetryPolicy::default_();
    for (std::int64_t status : {429, 500, 502, 503, 504})
        EXPECT_TRUE(policy.shouldRetry(status)) << status;
    for (std::int64_t status : {200, 400, 401, 404, 408, 501, 505})
        EXPECT_FALSE(policy.shouldRetry(status)) << status;
}

TEST(RetryPolicy, EqualWhenEveryFieldIsEqual) {
    const RetryPolicy base = RetryPolicy::default_();
    EXPECT_EQ(base, RetryPolicy(RetryPolicy::default_()));
    // Copies base and applies one edit, so each EXPECT_NE below differs from base in exactly one
    // field.
    auto changed = [&](auto change) {
        RetryPolicy p = base;
        change(p);
        return p;
    };
    EXPECT_NE(base, changed([](RetryPolicy& p) { p.maxAttempts = 5; }));
    EXPECT_NE(base, changed([](RetryPolicy& p) { p.baseDelay = 1; }));
    EXPECT_NE(base, changed([](RetryPolicy& p) { p.maxDelay = 60; }));
    EXPECT_NE(base, changed([](RetryPolicy& p) { p.retryableStatuses.erase(429); }));
    // A NaN baseDelay makes a policy unequal to itself, since baseDelay is compared with the
    // double's own ==, under which NaN never matches.
    const RetryPolicy notANumber = changed([](RetryPolicy& p) { p.baseDelay = std::nan(""); });
    EXPECT_NE(notANumber, notANumber);
}

// The table shows the header is read as one C-locale floating number. Signs, exponents,
// hexadecimal forms and infinity words are accepted, and an out-of-range exponent gives infinity.
// Spaces, tabs and Unicode space separators are trimmed at both ends. Line breaks and vertical
// tabs are kept, so they make the text fail. Trailing letters, a comma decimal, a doubled sign, a
// bare 0x and an HTTP date all give nullopt.
TEST(RetryPolicy, RetryAfterIsReadAsOneWholeNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<QString> header;
        std::optional<double> seconds;
    };
    const QList<Case> cases = {
        {std::nullopt, std::nullopt},
        {u"120"_s, 120},
        {u"  2.5 "_s, 2.5},
        {u"\t7\t"_s, 7},
        {u"\u00a03\u2003"_s, 3}, // Unicode space separators are trimmed
        {u"+4"_s, 4},
        {u"-3"_s, -3},
        {u"1e2"_s, 100},
        {u".5"_s, 0.5},
        {u"5."_s, 5},
        {u"0x10"_s, 16},
        {u"0x1p-1"_s, 0.5},
        {u"inf"_s, inf},
        {u"Infinity"_s, inf},
        {u"-INF"_s, -inf},
        {u"1e999"_s, inf},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"\n5"_s, std::nullopt}, // line breaks are not trimmed
        {u"5\n"_s, std::nullopt},
        {u"\v5"_s, std::nullopt},
        {u"12abc"_s, std::nullopt},
        {u"1,5"_s, std::nullopt},
        {u"--1"_s, std::nullopt},
        {u"+-1"_s, std::nullopt},
        {u"0x"_s, std::nullopt},
        {u"Wed, 21 Oct 2015 07:28:00 GMT"_s, std::nullopt},
        {u"٣"_s, std::nullopt}, // digits of other scripts are no C-locale number
    };
    for (const Case& c : cases) {
        const auto seconds = RetryPolicy::retryAfterSeconds(answerWithRetryAfter(c.header));
        EXPECT_EQ(seconds, c.seconds) << c.header.value_or(u"(none)"_s).toStdString();
    }
    // NaN texts are accepted as a value rather than refused. They need isnan because NaN never
    // equals itself, so an EXPECT_EQ against any expected optional would fail.
    for (const QString& nan : {u"nan"_s, u"NaN"_s, u"-nan"_s, u"nan(123)"_s}) {
        const auto seconds = RetryPolicy::retryAfterSeconds(answerWithRetryAfter(nan));
        // ASSERT ends the check before *seconds would be read from an empty optional.
        ASSERT_TRUE(seconds) << nan.toStdString();
        EXPECT_TRUE(std::isnan(*seconds)) << nan.toStdString();
    }
}

// attempt is the zero-based index of the try that just ended. Once attempt + 1 reaches maxAttempts
// there is no delay, even with a Retry-After, so attempt 3 of 4 gives nullopt. Otherwise a
// Retry-After, including an infinite one, is clamped into 0 to maxDelay with no draw. An absent or
// NaN value falls back to a draw from 0 to min(baseDelay × 2^attempt, maxDelay).
TEST(RetryPolicy, DelayCapsRetryAfterAndDrawsBackOffFromAGrowingRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // Ten attempts, 1 s base and 30 s cap: attempt 4 draws up to 1 × 2^4 = 16, and attempt 5 would
    // be 32, which is capped to 30.
    const RetryPolicy slow{10, 1, 30, {503}};
    struct Case {
        RetryPolicy policy;
        std::int64_t attempt;
        std::optional<double> retryAfter;
        std::optional<double> delay;
        std::optional<std::pair<double, double>> jitterRange;
    };
    const QList<Case> cases = {
        {RetryPolicy::default_(), 0, std::nullopt, 0.5, std::pair{0.0, 0.5}},
        {RetryPolicy::default_(), 1, std::nullopt, 1, std::pair{0.0, 1.0}},
        {RetryPolicy::default_(), 2, std::nullopt, 2, std::pair{0.0, 2.0}},
        {RetryPolicy::default_(), 3, std::nullopt, std::nullopt, std::nullopt}, // the 4th try was the last
        {RetryPolicy::default_(), 3, 1.0, std::nullopt, std::nullopt},
        {RetryPolicy::default_(), 0, 120.0, 30, std::nullopt},
        {RetryPolicy::default_(), 0, 0.0, 0, std::nullopt},
        {RetryPolicy::default_(), 1, 2.5, 2.5, std::nullopt},
        {RetryPolicy::default_(), 0, inf, 30, std::nullopt},
        {RetryPolicy::default_(), 0, -3.0, 0, std::nullopt}, // a negative wait is no wait
        {RetryPolicy::default_(), 0, -inf, 0, std::nullopt},
        {RetryPolicy::default_(), 1, std::nan(""), 1, std::pair{0.0, 1.0}}, // not a number: back-off
        {slow, 5, std::nullopt, 30, std::pair{0.0, 30.0}},                  // 32 s exceeds the cap
        {slow, 4, std::nullopt, 16, std::pair{0.0, 16.0}},
        {RetryPolicy{1, 0.5, 30, {503}}, 0, std::nullopt, std::nullopt, std::nullopt},
        {RetryPolicy{0, 0.5, 30, {503}}, 0, 1.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Fresh per case, so a range recorded by the previous case cannot pass for this one.
        std::optional<std::pair<double, double>> asked;
        const auto delay = c.policy.delay(c.attempt, c.retryAfter, UpperJitter{&asked});
        const std::string label = "attempt " + std::to_string(c.attempt) + ", Retry-After "
            + (c.retryAfter ? std::to_string(*c.retryAfter) : "none");
        EXPECT_EQ(delay, c.delay) << label;
        EXPECT_EQ(asked, c.jitterRange) << label;
    }
}
