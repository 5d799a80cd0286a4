/*
 * Holds the default retry policy, reads a numeric Retry-After header and computes each wait: the
 * server's value first, else jittered doubling back-off.
 */
#include "wexfield/net/retrypolicy.h"

#include <QStringView>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace wx {

namespace {

bool isTrimmedSpace(QChar c) {
    // Only tabs and Unicode space separators are trimmed; a newline stays and makes parseNumber
    // reject the text.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text) {
    while (!text.isEmpty() && isTrimmedSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmedSpace(text.back()))
        text.chop(1);
    return text;
}

// The whole text as one number, as strtod reads it in the C locale. strtod would skip
// leading white space; a text that begins with some is no number here.
std::optional<double> parseNumber(QStringView text) {
    // Made once, so a "." decimal point reads the same whatever the process locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Trailing text, as in "120 s", makes it no number.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

const RetryPolicy& RetryPolicy::default_() {
    static const RetryPolicy policy{4, 0.5, 30, {429, 500, 502, 503, 504}};
    return policy;
}

std::optional<double> RetryPolicy::retryAfterSeconds(const os::HTTPURLResponse& response) {
    const std::optional<QString> value = response.value(u"Retry-After");
    if (!value)
        return std::nullopt;
    return parseNumber(trimmed(*value));
}

std::optional<double> RetryPolicy::delay(std::int64_t forAttempt, std::optional<double> retryAfter,
                                         const Jitter& jitter) const {
    // Example with maxAttempts 4: forAttempt 0, 1 and 2 give a wait, 3 gives none.
    if (forAttempt + 1 >= maxAttempts)
        return std::nullopt;
    if (retryAfter && !std::isnan(*retryAfter))
        return std::min(std::max(*retryAfter, 0.0), maxDelay);
    // Example with 0.5 s and 30 s: caps 0.5, 1, 2, 4, 8, 16, then 30 from forAttempt 6 (32
    // capped).
    const double cap = std::min(baseDelay * std::exp2(double(forAttempt)), maxDelay);
    return jitter(0, cap);
}

} // namespace wx
