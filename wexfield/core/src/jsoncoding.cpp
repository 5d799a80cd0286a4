/*
 * Parses JSON bytes into values while refusing repeated keys, and supplies the kit's decoder and
 * encoder presets: snake_case keys on the wire and ISO 8601 UTC dates, written with milliseconds
 * and read with or without a fraction. Both a library parse failure and a wrong date value surface
 * as DecodingError.
 */
#include "wexfield/core/jsoncoding.h"

#include <string>
#include <unordered_set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace json {

// Names a value's kind for error messages; the three numeric kinds all read as a number.
QString describeKind(const Value& value) {
    switch (value.type()) {
    case Value::value_t::null: return u"null"_s;
    case Value::value_t::boolean: return u"a Boolean"_s;
    case Value::value_t::string: return u"a string"_s;
    case Value::value_t::array: return u"an array"_s;
    case Value::value_t::object: return u"an object"_s;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return u"a number"_s;
    default: return u"an unsupported value"_s;
    }
}

Value JSONDecoder::parse(const QByteArray& data) {
    // The parser keeps the last of two members with one key; an answer that names a key
    // twice is refused instead, so that no reader can be shown the other one.
    std::vector<std::unordered_set<std::string>> openObjects;
    // Keeps one key set per open object as a stack, so nested objects have separate scopes and a
    // key repeated in an inner object does not clash with its parent.
    const auto refuseRepeatedKeys = [&openObjects](int, Value::parse_event_t event, Value& parsed) {
        switch (event) {
        case Value::parse_event_t::object_start:
            openObjects.emplace_back();
            break;
        case Value::parse_event_t::object_end:
            openObjects.pop_back();
            break;
        case Value::parse_event_t::key:
            if (!openObjects.back().insert(parsed.get_ref<const std::string&>()).second)
                throw DecodingError(u"The given data was not valid JSON: the key \"%1\" appears twice in one object"_s.arg(
                    QString::fromStdString(parsed.get_ref<const std::string&>())));
            break;
        default:
            break;
        }
        // Returning true keeps every parsed value; the callback only rejects and never filters.
        return true;
    };
    try {
        return Value::parse(data.cbegin(), data.cend(), refuseRepeatedKeys);
    } catch (const nlohmann::json::exception& error) {
        // Library parse errors are rewrapped with their message, so callers handle a single
        // DecodingError type.
        throw DecodingError(u"The given data was not valid JSON: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace json

namespace JSONCoding {

JSONDecoder decoder() {
    JSONDecoder d;
    d.keyDecodingStrategy = JSONDecoder::KeyDecodingStrategy::convertFromSnakeCase;
    d.dateDecodingStrategy = [](const json::Value& v, const json::CodingPath& path) { return decodeDate(v, path); };
    return d;
}

JSONEncoder encoder() {
    JSONEncoder e;
    e.keyEncodingStrategy = JSONEncoder::KeyEncodingStrategy::convertToSnakeCase;
    e.dateEncodingStrategy = [](Date date, const json::CodingPath& path) { return encodeDate(date, path); };
    return e;
}

json::Value encodeDate(Date date, const json::CodingPath&) {
    return iso8601Fractional.format(date).toStdString();
}

Date decodeDate(const json::Value& value, const json::CodingPath& path) {
    if (!value.is_string())
        throw json::DecodingError::at(path, u"Expected a date string but found "_s + json::describeKind(value));
    const QString text = QString::fromStdString(value.get_ref<const std::string&>());
    // The fractional form is tried first, then the plain one; since each format accepts only its
    // own shape, a date with a fraction of any length or with no fraction parses.
    if (auto date = iso8601Fractional.parse(text))
        return *date;
    if (auto date = iso8601.parse(text))
        return *date;
    throw json::DecodingError::at(path, u"Unrecognized date format: "_s + text);
}

} // namespace JSONCoding
} // namespace wx
