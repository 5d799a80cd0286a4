#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/typetraits.h"

#include <QDateTime>
#include <QVariant>

#include <chrono>
#include <optional>
#include <type_traits>

namespace tallyworth {

// An instant the service sends as seconds since 1970, as QML's Date reads it.
inline QDateTime dateTimeFromSeconds(double secondsSince1970) {
    const wx::Date date = wx::dateFromSecondsSince1970(secondsSince1970);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

// A value as QML reads it: an absent optional is undefined, and whole numbers are qint64,
// which QML reads as a number.
template <class T> QVariant qmlVariant(const T& value) {
    if constexpr (wx::isOptional<T>)
        return value ? qmlVariant(*value) : QVariant();
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return QVariant::fromValue(qint64(value));
    else
        return QVariant::fromValue(value);
}

// A whole number that QML gives, as a project id; none for undefined, null or what is no
// number.
inline std::optional<qint64> wholeNumber(const QVariant& value) {
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    return value.isValid() && !value.isNull() && isNumber ? std::optional(number) : std::nullopt;
}

} // namespace tallyworth
