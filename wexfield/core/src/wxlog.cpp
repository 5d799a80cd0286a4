/*
 * Implements named loggers over Qt logging categories, plus a helper that masks secrets. Each
 * Logger holds its category and name in shared state, so copies stay valid and the name's bytes
 * outlive the category that points to them. Messages go out unquoted, and errors are logged at the
 * critical level.
 */
#include "wexfield/core/wxlog.h"

#include "wexfield/core/buildsettings.h"
#include "wexfield/core/text.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

Logger::Logger(QByteArray name) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->category = std::make_unique<QLoggingCategory>(state_->name.constData());
}

void Logger::debug(const QString& message) const {
    const QLoggingCategory& cat = *state_->category;
    qCDebug(cat).noquote() << message;
}
void Logger::info(const QString& message) const {
    const QLoggingCategory& cat = *state_->category;
    qCInfo(cat).noquote() << message;
}
void Logger::warning(const QString& message) const {
    const QLoggingCategory& cat = *state_->category;
    qCWarning(cat).noquote() << message;
}
void Logger::error(const QString& message) const {
    const QLoggingCategory& cat = *state_->category;
    qCCritical(cat).noquote() << message;
}

void Logger::failure(const QString& context, const std::exception_ptr& error) const {
    QString cause;
    // Rethrowing is how the exception_ptr is inspected; anything not derived from std::exception
    // is logged as unknown error.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        cause = QString::fromUtf8(known.what());
    } catch (...) {
        cause = u"unknown error"_s;
    }
    warning(context + u": "_s + cause);
}

QString WXLog::subsystem() {
    return QString::fromUtf8(buildsettings::logSubsystem);
}

Logger WXLog::logger(const QString& category) {
    return Logger((subsystem() + u'.' + category).toUtf8());
}

QString WXLog::redacted(const QString& text) {
    // Counts graphemes rather than code units, so an emoji is never cut in half: abcdef gives
    // abcd********.
    if (graphemeCount(text) < 5)
        return u"****"_s;
    return graphemePrefix(text, 4) + u"********"_s;
}

} // namespace wx
