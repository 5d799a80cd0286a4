#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace wx {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
class DatabaseValue {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) DatabaseValue(I value)
        : storage_(std::int64_t(value)) {}
    DatabaseValue(double value)
        : storage_(value) {}
    DatabaseValue(QString text)
        : storage_(std::move(text)) {}
    DatabaseValue(QByteArray bytes)
        : storage_(std::move(bytes)) {}
    // A C string would silently become a BLOB through QByteArray's implicit constructor.
    DatabaseValue(const char*) = delete;

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const Storage& storage() const { return storage_; }
    // The stored value when it is a T, else null. Not on a temporary: the pointer would dangle.
    template <class T> const T* as() const& { return std::get_if<T>(&storage_); }
    template <class T> const T* as() const&& = delete;

    friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

private:
    Storage storage_;
};

// Values bound in order to a statement's "?" placeholders.
using StatementArguments = QList<DatabaseValue>;

} // namespace wx
