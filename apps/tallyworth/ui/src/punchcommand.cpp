/*
 * Gives the model's punch action to QML. It has a title and an accessibility hint that depend on
 * whether the user is clocked in, and an enabled state. A single changed signal follows the
 * model's phase, busy and clocked-in signals.
 */
#include "tallyworth/ui/punchcommand.h"

#include <QCoreApplication>

namespace tallyworth::ui {

PunchCommand::PunchCommand(QObject* parent) : QObject(parent) {}

void PunchCommand::setStore(TimeStore* store) {
    // Only these three model signals feed title, accessibilityHint and enabled.
    const bool replaced = link_.reset(store, [this](TimeStore& model) {
        QList<QMetaObject::Connection> connections;
        for (auto signal : {&TimeStore::phaseChanged, &TimeStore::isBusyChanged,
                            &TimeStore::isClockedInChanged})
            connections.append(connect(&model, signal, this, &PunchCommand::changed));
        return connections;
    });
    // Giving the same store again emits nothing.
    if (!replaced)
        return;
    Q_EMIT storeChanged();
    Q_EMIT changed();
}

QString PunchCommand::title() const {
    return isClockedIn() ? QCoreApplication::translate("PunchCommand", "Clock Out")
                         : QCoreApplication::translate("PunchCommand", "Clock In");
}

QString PunchCommand::accessibilityHint() const {
    return isClockedIn() ? QCoreApplication::translate("PunchCommand", "Ends your current session")
                         : QCoreApplication::translate("PunchCommand", "Starts a work session");
}

bool PunchCommand::enabled() const {
    // The busy flag counts only once signed in.
    return store() && store()->isReady() && !store()->isBusy();
}

void PunchCommand::trigger() {
    // Does not check enabled: it acts whenever a store is set.
    if (store())
        store()->startPunch();
}

} // namespace tallyworth::ui
