#pragma once

#include "wexfield/store/databasevaluemapping.h"

namespace wx {

// A condition on columns for a fetch: column equals value, joined with ||. The values
// are bound; only the column names, which come from the code, reach the SQL text.
class Condition {
public:
    Condition() = default; // matches every row
    Condition(QString sql, StatementArguments arguments)
        : sql_(std::move(sql))
        , arguments_(std::move(arguments)) {}

    bool matchesEveryRow() const { return sql_.isEmpty(); }
    const QString& sql() const { return sql_; }
    const StatementArguments& arguments() const { return arguments_; }

    friend Condition operator||(const Condition& a, const Condition& b);

private:
    QString sql_;
    StatementArguments arguments_;
};

// A column named in the code, for conditions and orderings.
class Column {
public:
    constexpr explicit Column(const char* name)
        : name_(name) {}

    const char* name() const { return name_; }
    QString quotedName() const;

    template <class T> Condition operator==(const T& value) const {
        return equals(toDatabaseValue(value));
    }

private:
    Condition equals(DatabaseValue value) const;
    const char* name_;
};

} // namespace wx
