#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/textenum.h"
#include "wexfield/core/typetraits.h"
#include "wexfield/store/databasevalue.h"

#include <utility>

namespace wx {

// How a record's field types are stored: texts as TEXT, whole numbers as INTEGER, bytes
// as BLOB, an absent optional as NULL, a raw-text enumeration as its raw text and a date
// as UTC text "yyyy-MM-dd HH:mm:ss.SSS".
template <class T> DatabaseValue toDatabaseValue(const T& value) {
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        return value;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return std::int64_t(value);
    } else if constexpr (std::is_same_v<T, Date>) {
        return formatDatabaseDate(value);
    } else if constexpr (TextEnum<T>) {
        return rawText(value);
    } else if constexpr (isOptional<T>) {
        return value ? toDatabaseValue(*value) : DatabaseValue();
    } else {
        static_assert(dependentFalse<T>, "type cannot be stored in the database");
    }
}

// Reads back what toDatabaseValue wrote; false when the stored value is not one.
template <class T> bool fromDatabaseValue(const DatabaseValue& value, T& out) {
    if constexpr (isOptional<T>) {
        if (value.isNull()) {
            out.reset();
            return true;
        }
        typename T::value_type wrapped{};
        if (!fromDatabaseValue(value, wrapped))
            return false;
        out = std::move(wrapped);
        return true;
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        const T* stored = value.as<T>();
        if (stored)
            out = *stored;
        return stored;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        const std::int64_t* stored = value.as<std::int64_t>();
        if (!stored || !std::in_range<T>(*stored))
            return false;
        out = T(*stored);
        return true;
    } else if constexpr (std::is_same_v<T, Date> || TextEnum<T>) {
        const QString* text = value.as<QString>();
        if (!text)
            return false;
        std::optional<T> parsed;
        if constexpr (std::is_same_v<T, Date>)
            parsed = parseDatabaseDate(*text);
        else
            parsed = fromRawText<T>(*text);
        if (parsed)
            out = *parsed;
        return parsed.has_value();
    } else {
        static_assert(dependentFalse<T>, "type cannot be read from the database");
    }
}

} // namespace wx
