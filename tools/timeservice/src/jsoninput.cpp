/*
 * Reads JSON with nlohmann's ordered_json. parseObject accepts only a whole object, and the
 * accessors fetch members by kind, treating a member that is null the same as a missing one.
 * Optional accessors return nothing or a default for such members, but throw if the member is
 * present with the wrong kind. Every failure throws BadInput naming the member with its where
 * prefix, for example "\"punches[2].task\" must be a string."
 */
#include "jsoninput.h"

#include "utf8text.h"

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

QString memberName(const char* key, const QString& where) {
    const QString name = QString::fromLatin1(key);
    // With where "punches[2]" and key "task" this gives "punches[2].task"; with an empty where,
    // just "task".
    return where.isEmpty() ? name : where + u'.' + name;
}

// The member, or nullptr when it is missing or null.
const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

[[noreturn]] void wrong(const char* key, const QString& where, const char* wanted) {
    throw BadInput(u"\"%1\" must be %2."_s.arg(memberName(key, where), QLatin1StringView(wanted)));
}

const Json& present(const Json& object, const char* key, const QString& where, const char* wanted) {
    const Json* value = member(object, key);
    if (!value)
        wrong(key, where, wanted);
    return *value;
}

// get_ref throws unless the value is a string, so callers check the kind first.
QString toText(const Json& value) { return textFromUtf8(value.get_ref<const std::string&>()); }

} // namespace

Json parseObject(const QByteArray& body) {
    // With exceptions turned off, bad JSON yields a discarded value instead of a parse exception.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw BadInput(u"The body is not valid JSON."_s);
    if (!parsed.is_object())
        throw BadInput(u"The body must be a JSON object."_s);
    return parsed;
}

QString requiredString(const Json& object, const char* key, const QString& where) {
    const Json& value = present(object, key, where, "a string");
    if (!value.is_string())
        wrong(key, where, "a string");
    return toText(value);
}

std::optional<QString> optionalString(const Json& object, const char* key, const QString& where) {
    if (!member(object, key))
        return std::nullopt;
    return requiredString(object, key, where);
}

std::int64_t requiredInteger(const Json& object, const char* key, const QString& where) {
    const Json& value = present(object, key, where, "a whole number");
    // Negative integers pass. An unsigned value above INT64_MAX is refused, and so is a float such
    // as 3.0, which nlohmann does not count as an integer.
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    wrong(key, where, "a whole number");
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key, const QString& where) {
    if (!member(object, key))
        return std::nullopt;
    return requiredInteger(object, key, where);
}

double requiredNumber(const Json& object, const char* key, const QString& where) {
    const Json& value = present(object, key, where, "a number");
    if (!value.is_number())
        wrong(key, where, "a number");
    // Integers are accepted too and converted to double.
    return value.get<double>();
}

bool optionalBool(const Json& object, const char* key, bool absent, const QString& where) {
    const Json* value = member(object, key);
    if (!value)
        return absent;
    if (!value->is_boolean())
        wrong(key, where, "true or false");
    return value->get<bool>();
}

const Json& requiredArray(const Json& object, const char* key, const QString& where) {
    const Json& value = present(object, key, where, "an array");
    if (!value.is_array())
        wrong(key, where, "an array");
    return value;
}

const Json& objectAt(const Json& array, std::size_t index, const QString& where) {
    // at throws std::out_of_range, not BadInput, for an index past the end.
    const Json& element = array.at(index);
    if (!element.is_object())
        throw BadInput(u"\"%1[%2]\" must be an object."_s.arg(where).arg(index));
    return element;
}

} // namespace timeservice
