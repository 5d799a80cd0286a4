#include "wexfield/core/jsoncoding.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace json {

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
    try {
        return Value::parse(data.cbegin(), data.cend());
    } catch (const nlohmann::json::exception& error) {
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
    if (auto date = iso8601Fractional.parse(text))
        return *date;
    if (auto date = iso8601.parse(text))
        return *date;
    throw json::DecodingError::at(path, u"Unrecognized date format: "_s + text);
}

} // namespace JSONCoding
} // namespace wx
