#include "tallyworth/ui/punchcommand.h"

#include <QCoreApplication>

namespace tallyworth::ui {

PunchCommand::PunchCommand(QObject* parent) : QObject(parent) {}

void PunchCommand::setStore(TimeStore* store) {
    if (store == store_)
        return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store)
        for (auto signal : {&TimeStore::phaseChanged, &TimeStore::isBusyChanged,
                            &TimeStore::isClockedInChanged})
            connections_.append(connect(store, signal, this, &PunchCommand::changed));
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
    return store_ && store_->isReady() && !store_->isBusy();
}

void PunchCommand::trigger() {
    if (store_)
        store_->startPunch();
}

} // namespace tallyworth::ui
