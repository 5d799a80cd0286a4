/*
 * Turns C++ values into nlohmann ordered_json and then into compact text, choosing a writing for
 * each type at compile time in the same order the decoder reads them. Keys pass through encodeKey,
 * and dates go through dateEncodingStrategy when one is set. A CodingPath follows the descent so
 * that an EncodingError names the failing value.
 */
#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/json/codingerror.h"
#include "wexfield/core/json/keyconversion.h"
#include "wexfield/core/record.h"
#include "wexfield/core/textenum.h"
#include "wexfield/core/typetraits.h"

#include <QByteArray>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace wx::json {

// Member order is kept as written.
using Value = nlohmann::ordered_json;

// Declared ahead so that the SelfEncoding concept can name it.
class JSONEncoder;

// A type that writes itself (type-erased bodies, for example).
template <class T>
concept SelfEncoding = requires(const T& value, const JSONEncoder& encoder, const CodingPath& path) {
    { value.encodeJSON(encoder, path) } -> std::same_as<Value>;
};

// Writes records, lists, maps and plain values as compact JSON. Absent optional
// fields are left out; keys keep record order.
class JSONEncoder {
public:
    enum class KeyEncodingStrategy { useDefaultKeys, convertToSnakeCase };
    using DateEncoding = std::function<Value(Date, const CodingPath&)>;

    KeyEncodingStrategy keyEncodingStrategy = KeyEncodingStrategy::useDefaultKeys;
    // Empty: a date is written as a number, seconds since 2001-01-01 UTC.
    DateEncoding dateEncodingStrategy;

    template <class T> QByteArray encode(const T& value) const {
        // dump() without an indent gives compact text with no spaces; its bytes are then copied
        // into the QByteArray.
        const std::string text = toValue(value).dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    }

    template <class T> Value toValue(const T& value, const CodingPath& path = {}) const {
        if constexpr (SelfEncoding<T>) {
            return value.encodeJSON(*this, path);
        } else if constexpr (std::is_same_v<T, QString>) {
            return value.toStdString();
        } else if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (std::is_integral_v<T>) {
            // Every integer type is widened to a signed 64-bit number before it is written.
            return static_cast<std::int64_t>(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            // JSON has no infinity or NaN, so such values throw rather than produce a document
            // that cannot be read back.
            if (!std::isfinite(value))
                throw EncodingError::at(path, QStringLiteral("Unable to encode %1 directly in JSON").arg(value));
            return static_cast<double>(value);
        } else if constexpr (std::is_same_v<T, Date>) {
            if (dateEncodingStrategy)
                return dateEncodingStrategy(value, path);
            return secondsSinceReferenceDate(value);
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return value.toBase64().toStdString();
        } else if constexpr (std::is_same_v<T, QUrl>) {
            return value.toString(QUrl::FullyEncoded).toStdString();
        } else if constexpr (TextEnum<T>) {
            return rawText(value).toStdString();
        } else if constexpr (isOptional<T>) {
            // Inside lists and maps an absent optional becomes null. Record fields never arrive
            // here absent, because the record branch skips them.
            return value ? toValue(*value, path) : Value(nullptr);
        } else if constexpr (isList<T>) {
            Value array = Value::array();
            for (qsizetype i = 0; i < value.size(); ++i)
                array.push_back(toValue(value[i], path.child(i)));
            return array;
        } else if constexpr (isTextMap<T>) {
            Value object = Value::object();
            for (auto it = value.cbegin(); it != value.cend(); ++it) {
                const QString key = encodeKey(it.key());
                // A later map key that converts to the same text overwrites the earlier key's
                // value.
                object[key.toStdString()] = toValue(it.value(), path.child(key));
            }
            return object;
        } else if constexpr (Record<T>) {
            Value object = Value::object();
            forEachField<T>([&](const auto& f) {
                const auto& member = value.*(f.member);
                // An absent optional field is left out of the object entirely rather than written
                // as null.
                if constexpr (isOptional<std::decay_t<decltype(member)>>) {
                    if (!member)
                        return;
                }
                const QString key = encodeKey(QLatin1StringView(f.name));
                // ordered_json keeps insertion order, so keys come out in the order the fields are
                // declared.
                object[key.toStdString()] = toValue(member, path.child(key));
            });
            return object;
        } else {
            static_assert(dependentFalse<T>, "type cannot be written as JSON");
        }
    }

    QString encodeKey(QStringView name) const {
        return keyEncodingStrategy == KeyEncodingStrategy::convertToSnakeCase ? convertToSnakeCase(name)
                                                                              : name.toString();
    }
    QString encodeKey(QLatin1StringView name) const {
        // Field names are Latin-1 C strings; they become a QString so that both overloads share
        // one conversion.
        const QString text(name);
        return encodeKey(QStringView(text));
    }
};

} // namespace wx::json
