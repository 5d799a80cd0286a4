#pragma once

#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace tallyworth::ui {

// The task field's limit, counted as the time service counts a task (taskLength): an
// edit that would make the task longer keeps only as much of what it inserted as fits,
// so a paste is cut short and a key press past the limit does nothing.
class TaskValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    // The most characters a task may have.
    Q_PROPERTY(int longest READ longest CONSTANT)

public:
    explicit TaskValidator(QObject* parent = nullptr) : QValidator(parent) {}

    static int longest();
    // The task's length as the service counts it.
    Q_INVOKABLE static int length(const QString& task);

    State validate(QString& input, int& position) const override;
};

} // namespace tallyworth::ui
