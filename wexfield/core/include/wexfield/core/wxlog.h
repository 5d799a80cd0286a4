#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <memory>

namespace wx {

// A logger for one category under the kit's log subsystem. Its Qt category is named
// "<subsystem>.<category>", so QT_LOGGING_RULES can filter by either.
class Logger {
public:
    const QLoggingCategory& category() const { return *state_->category; }
    QString categoryName() const { return QString::fromUtf8(state_->name); }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;
    // Records a failure that is handled by carrying on, as a warning "<context>: <error>".
    // The error's own text is used, so it must not carry a secret (the kit's errors do not).
    void failure(const QString& context, const std::exception_ptr& error) const;

private:
    friend class WXLog;
    explicit Logger(QByteArray name);

    struct State {
        QByteArray name; // must outlive the category, which keeps a pointer to it
        std::unique_ptr<QLoggingCategory> category;
    };
    std::shared_ptr<State> state_;
};

class WXLog {
public:
    WXLog() = delete;

    static QString subsystem();
    static Logger logger(const QString& category);
    // Masks a secret for logging: fewer than 5 characters give "****", longer texts keep
    // their first 4 characters followed by eight asterisks.
    static QString redacted(const QString& text);
};

} // namespace wx
