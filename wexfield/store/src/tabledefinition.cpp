/*
 * Collects column definitions through chained setters and turns them into one CREATE TABLE
 * statement followed by one CREATE INDEX for each indexed column. createTable applies the caller's
 * definition and then runs those statements in order on the connection.
 */
#include "wexfield/store/tabledefinition.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

QString typeName(ColumnType type) {
    switch (type) {
    case ColumnType::text:
        return u"TEXT"_s;
    case ColumnType::integer:
        return u"INTEGER"_s;
    case ColumnType::blob:
        return u"BLOB"_s;
    case ColumnType::datetime:
        return u"DATETIME"_s;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// A default value as an SQL literal: a table's schema cannot hold a bound parameter.
// Texts are quoted with their quotes doubled, so no value can end the literal.
QString literal(const DatabaseValue& value) {
    if (const auto* integer = value.as<std::int64_t>())
        return QString::number(*integer);
    if (const auto* real = value.as<double>())
        return QString::number(*real, 'g', 17);
    if (const auto* text = value.as<QString>()) {
        QString escaped = *text;
        escaped.replace(u'\'', u"''"_s);
        return u'\'' + escaped + u'\'';
    }
    if (const auto* bytes = value.as<QByteArray>())
        return u"X'"_s + QString::fromLatin1(bytes->toHex()) + u'\'';
    return u"NULL"_s;
}

} // namespace

ColumnDefinition& ColumnDefinition::primaryKey() {
    primaryKey_ = true;
    return *this;
}

ColumnDefinition& ColumnDefinition::notNull() {
    notNull_ = true;
    return *this;
}

ColumnDefinition& ColumnDefinition::unique() {
    unique_ = true;
    return *this;
}

ColumnDefinition& ColumnDefinition::defaults(DatabaseValue value) {
    default_ = std::move(value);
    return *this;
}

ColumnDefinition& ColumnDefinition::indexed() {
    indexed_ = true;
    return *this;
}

ColumnDefinition& TableDefinition::column(QString name, ColumnType type) {
    return columns_.emplace_back(std::move(name), type);
}

QStringList TableDefinition::statements() const {
    QStringList columnTexts;
    QStringList indexes;
    for (const ColumnDefinition& c : columns_) {
        QString text = quotedIdentifier(c.name_) + u' ' + typeName(c.type_);
        if (c.primaryKey_)
            text += u" PRIMARY KEY"_s;
        // In SQLite only an INTEGER PRIMARY KEY is the rowid alias and cannot be NULL, so other
        // key types get NOT NULL explicitly.
        if (c.notNull_ || (c.primaryKey_ && c.type_ != ColumnType::integer))
            text += u" NOT NULL"_s;
        if (c.unique_)
            text += u" UNIQUE"_s;
        if (c.default_)
            text += u" DEFAULT "_s + literal(*c.default_);
        columnTexts.push_back(text);
        // The index is named table_on_column, so column "day" of table "punch" gives index
        // "punch_on_day".
        if (c.indexed_)
            indexes.push_back(u"CREATE INDEX %1 ON %2(%3)"_s.arg(
                quotedIdentifier(QString(name_ + u"_on_"_s + c.name_)), quotedIdentifier(name_),
                quotedIdentifier(c.name_)));
    }
    // The table statement comes first, because each index refers to the table.
    return QStringList{
               u"CREATE TABLE %1 (%2)"_s.arg(quotedIdentifier(name_), columnTexts.join(u", "_s))} +
           indexes;
}

void createTable(Database& db, const QString& name,
                 const std::function<void(TableDefinition&)>& define) {
    TableDefinition table(name);
    define(table);
    for (const QString& statement : table.statements())
        db.execute(statement);
}

} // namespace wx
