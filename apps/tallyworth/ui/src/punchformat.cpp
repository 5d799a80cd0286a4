#include "tallyworth/ui/punchformat.h"

#include <cmath>
#include <limits>

namespace tallyworth::ui {

using namespace Qt::Literals::StringLiterals;

QString workedClockText(double seconds) {
    // 2^63 as a double: anything at or beyond it does not fit a signed 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= limit)
        return u"--:--:--"_s;
    const qint64 whole = qint64(std::trunc(seconds));
    // The magnitude of a negative count, kept unsigned so that the lowest value cannot overflow.
    const quint64 s = whole < 0 ? quint64(0) - quint64(whole) : quint64(whole);
    const QString text = u"%1:%2:%3"_s.arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    return whole < 0 ? u'-' + text : text;
}

QString bookedTotalText(qint64 minutes) {
    const quint64 m = minutes < 0 ? quint64(0) - quint64(minutes) : quint64(minutes);
    const QString text = u"%1:%2"_s.arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
    return minutes < 0 ? u'-' + text : text;
}

} // namespace tallyworth::ui
