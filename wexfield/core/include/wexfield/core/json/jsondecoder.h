/*
 * Turns parsed JSON values into C++ values. decode parses bytes once, then fromValue picks a
 * reading by the target type at compile time and recurses through optionals, lists, maps and
 * records. A CodingPath travels down with it, so each DecodingError names the place that failed.
 * Record fields are matched against object keys after decodeKey applies the key strategy.
 */
#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/json/codingerror.h"
#include "wexfield/core/json/jsonencoder.h"
#include "wexfield/core/json/keyconversion.h"
#include "wexfield/core/record.h"
#include "wexfield/core/textenum.h"
#include "wexfield/core/typetraits.h"

#include <QByteArray>
#include <QUrl>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace wx::json {

// Declared ahead so that the SelfDecoding concept can name it before the class is defined.
class JSONDecoder;

// A type that reads itself from a JSON value.
template <class T>
concept SelfDecoding = requires(const Value& v, const JSONDecoder& decoder, const CodingPath& path) {
    { T::decodeJSON(v, decoder, path) } -> std::same_as<T>;
};

// A type that reads nothing and accepts any input, even text that is not JSON.
template <class T>
concept DecodesFromAnyInput = T::decodesFromAnyInput;

// Human name of a JSON value's kind, for error messages.
QString describeKind(const Value& value);

// Reads records, lists, maps and plain values. A missing key or a null leaves an
// optional field absent; a missing, null or wrongly typed required field fails the
// whole value with a DecodingError. Unknown keys are ignored.
class JSONDecoder {
public:
    enum class KeyDecodingStrategy { useDefaultKeys, convertFromSnakeCase };
    using DateDecoding = std::function<Date(const Value&, const CodingPath&)>;

    // With the default strategy a key must equal the field name exactly, so "project_id" never
    // matches a field named projectId.
    KeyDecodingStrategy keyDecodingStrategy = KeyDecodingStrategy::useDefaultKeys;
    // Empty: a date is read from a number, seconds since 2001-01-01 UTC.
    DateDecoding dateDecodingStrategy;

    // Parses data and reads it as T. Throws DecodingError.
    template <class T> T decode(const QByteArray& data) const {
        // Such a type is built without looking at data, so the bytes are not even parsed and
        // malformed input cannot fail.
        if constexpr (DecodesFromAnyInput<T>) {
            return T{};
        } else {
            return fromValue<T>(parse(data));
        }
    }

    static Value parse(const QByteArray& data);

    template <class T> T fromValue(const Value& v, const CodingPath& path = {}) const {
        if constexpr (DecodesFromAnyInput<T>) {
            return T{};
        } else if constexpr (SelfDecoding<T>) {
            return T::decodeJSON(v, *this, path);
        } else if constexpr (std::is_same_v<T, QString>) {
            expect(v.is_string(), v, path, "a string");
            return QString::fromStdString(v.template get_ref<const std::string&>());
        } else if constexpr (std::is_same_v<T, bool>) {
            expect(v.is_boolean(), v, path, "true or false");
            return v.template get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            return readInteger<T>(v, path);
        } else if constexpr (std::is_floating_point_v<T>) {
            expect(v.is_number(), v, path, "a number");
            return v.template get<T>();
        } else if constexpr (std::is_same_v<T, Date>) {
            if (dateDecodingStrategy)
                return dateDecodingStrategy(v, path);
            // Without a strategy the date must be a number of seconds, so a date written as a
            // string fails here with the double's type error.
            return dateFromSecondsSinceReferenceDate(fromValue<double>(v, path));
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            const QString text = fromValue<QString>(v, path);
            // AbortOnBase64DecodingErrors makes a character outside the Base64 alphabet mark the
            // result as failed instead of being skipped.
            auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!result)
                throw DecodingError::at(path, QStringLiteral("Encountered Data is not valid Base64"));
            return *result;
        } else if constexpr (std::is_same_v<T, QUrl>) {
            const QUrl url(fromValue<QString>(v, path), QUrl::StrictMode);
            if (!url.isValid())
                throw DecodingError::at(path, QStringLiteral("Invalid URL string"));
            return url;
        } else if constexpr (TextEnum<T>) {
            const QString text = fromValue<QString>(v, path);
            if (auto value = fromRawText<T>(text))
                return *value;
            throw DecodingError::at(path, QStringLiteral("Cannot initialize from invalid raw value \"%1\"").arg(text));
        } else if constexpr (isOptional<T>) {
            // A null gives nullopt here; a missing key never reaches this point, because
            // readRecord handles it.
            if (v.is_null())
                return std::nullopt;
            return fromValue<typename T::value_type>(v, path);
        } else if constexpr (isList<T>) {
            expect(v.is_array(), v, path, "an array");
            T list;
            list.reserve(qsizetype(v.size()));
            qsizetype index = 0;
            for (const Value& element : v) {
                // Each element gets its index as its path segment, so a bad third element is
                // reported under "projects[2]".
                list.push_back(fromValue<typename T::value_type>(element, path.child(index)));
                ++index;
            }
            return list;
        } else if constexpr (isTextMap<T>) {
            expect(v.is_object(), v, path, "an object");
            T map;
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Map keys go through the key strategy too. When two keys convert to the same
                // text, insert replaces the value, so the later key in iteration order wins.
                const QString key = decodeKey(QString::fromStdString(it.key()));
                map.insert(key, fromValue<typename T::mapped_type>(it.value(), path.child(key)));
            }
            return map;
        } else if constexpr (Record<T>) {
            return readRecord<T>(v, path);
        } else {
            static_assert(dependentFalse<T>, "type cannot be read from JSON");
        }
    }

    QString decodeKey(const QString& key) const {
        return keyDecodingStrategy == KeyDecodingStrategy::convertFromSnakeCase ? convertFromSnakeCase(key) : key;
    }

private:
    static void expect(bool ok, const Value& v, const CodingPath& path, const char* wanted) {
        if (!ok)
            throw DecodingError::at(path, QStringLiteral("Expected %1 but found %2")
                                              .arg(QLatin1StringView(wanted), describeKind(v)));
    }

    template <class T> static T readInteger(const Value& v, const CodingPath& path) {
        using Limits = std::numeric_limits<T>;
        expect(v.is_number(), v, path, "a whole number");
        // The library stores a non-negative whole number as unsigned, so only negative ones reach
        // the signed branch. For an 8-bit unsigned target, 300 passes this test but exceeds 255
        // and falls through to "Number 300 does not fit in 8 bits".
        if (v.is_number_unsigned()) {
            const auto n = v.template get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(Limits::max()))
                return static_cast<T>(n);
        } else if (v.is_number_integer()) {
            const auto n = v.template get<std::int64_t>();
            if (n >= static_cast<std::int64_t>(Limits::min()) && n <= static_cast<std::int64_t>(Limits::max()))
                return static_cast<T>(n);
        } else {
            // A number written with a fraction or an exponent arrives as a double: 3.0 reads as 3,
            // while 3.5 fails as not whole.
            const double d = v.template get<double>();
            if (d != std::trunc(d))
                throw DecodingError::at(path, QStringLiteral("Expected a whole number but found %1").arg(d));
            // Beyond 2^53 a double no longer holds every whole number, so the text may
            // have named a different integer than the one read.
            constexpr double exact = 9007199254740992.0;
            // The 2^53 bound rejects large doubles even when T could hold them: 1e16 fails for a
            // 64-bit integer.
            if (d > -exact && d < exact && d >= static_cast<double>(Limits::min())
                && d <= static_cast<double>(Limits::max()))
                return static_cast<T>(d);
        }
        // The bit count adds the sign bit back to digits, so a 32-bit signed target reports 31 + 1
        // = 32.
        throw DecodingError::at(path, QStringLiteral("Number %1 does not fit in %2 bits")
                                          .arg(QString::fromStdString(v.dump()))
                                          .arg(Limits::digits + (Limits::is_signed ? 1 : 0)));
    }

    // Keys are converted once up front, then each field scans the whole list. The scan does not
    // stop at a match, so when keys repeat after conversion the last one wins.
    template <class T> T readRecord(const Value& v, const CodingPath& path) const {
        expect(v.is_object(), v, path, "an object");
        // Keys as the record names them, after the strategy's conversion.
        std::vector<std::pair<QString, const Value*>> members;
        members.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it)
            members.emplace_back(decodeKey(QString::fromStdString(it.key())), &it.value());
        // A field with no usable value keeps what value-initialization gave it, so T must be
        // default-constructible.
        T record{};
        forEachField<T>([&](const auto& f) {
            using FieldType = typename std::decay_t<decltype(f)>::Type;
            const QLatin1StringView name(f.name);
            const Value* found = nullptr;
            for (const auto& [key, value] : members)
                if (key == name)
                    found = value;
            const CodingPath fieldPath = path.child(QString(name));
            if constexpr (isOptional<FieldType>) {
                if (!found || found->is_null())
                    return;
            } else {
                // The missing-key error is raised at the record's path, not the field's. A
                // required field that is present but null goes on to fromValue and is judged by
                // that type's reading.
                if (!found)
                    throw DecodingError::at(path, QStringLiteral("No value for key \"%1\"").arg(name));
            }
            record.*(f.member) = fromValue<FieldType>(*found, fieldPath);
        });
        return record;
    }
};

} // namespace wx::json
