/*
 * Builds the text of a DatabaseError from its result code, its message and, when there is one, the
 * SQL; what() and description() give the same text.
 */
#include "wexfield/store/databaseerror.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {
QString describe(int resultCode, const QString& message, const QString& sql) {
    QString text = u"SQLite error %1: %2"_s.arg(resultCode).arg(message);
    // An empty SQL, as for a failed open, leaves the statement part out.
    if (!sql.isEmpty())
        text += u" - while executing `%1`"_s.arg(sql);
    return text;
}
} // namespace

DatabaseError::DatabaseError(int resultCode, int extendedResultCode, QString message, QString sql)
    : std::runtime_error(describe(resultCode, message, sql).toStdString())
    , resultCode_(resultCode)
    , extendedResultCode_(extendedResultCode)
    , message_(std::move(message))
    , sql_(std::move(sql)) {}

QString DatabaseError::description() const {
    return describe(resultCode_, message_, sql_);
}

} // namespace wx
