#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace os {

// HTTP header fields in the order they were first set. Names compare without regard to
// case; setting a name again replaces that field where it stands.
class HTTPHeaderFields {
public:
    struct Field {
        QString name;
        QString value;
        bool operator==(const Field&) const = default;
    };

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    std::optional<QString> value(QStringView name) const;
    void set(QString name, QString value);

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }
    bool operator==(const HTTPHeaderFields&) const = default;

private:
    QList<Field> fields_;
};

} // namespace os
