#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

// Reading JSON input (request bodies, the seed file, test faults): every problem becomes
// a BadInput whose text says which member is wrong.
namespace timeservice {

using Json = nlohmann::ordered_json;

class BadInput : public std::runtime_error {
public:
    explicit BadInput(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The body parsed as one JSON object.
Json parseObject(const QByteArray& body);

// Members of an object; `where` names the object in messages ("punches[2]").
QString requiredString(const Json& object, const char* key, const QString& where = {});
std::optional<QString> optionalString(const Json& object, const char* key, const QString& where = {});
std::int64_t requiredInteger(const Json& object, const char* key, const QString& where = {});
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key, const QString& where = {});
double requiredNumber(const Json& object, const char* key, const QString& where = {});
bool optionalBool(const Json& object, const char* key, bool absent, const QString& where = {});
const Json& requiredArray(const Json& object, const char* key, const QString& where = {});
// The element of an array that must be an object.
const Json& objectAt(const Json& array, std::size_t index, const QString& where);

} // namespace timeservice
