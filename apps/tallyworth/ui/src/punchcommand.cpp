#include "tallyworth/ui/punchcommand.h"

#include <QCoreApplication>

namespace tallyworth::ui {

PunchCommand::PunchCommand(QObject* parent) : QObject(parent) {}

void PunchCommand::setStore(TimeStore* store) {
    if (store == m_store)
        return;
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_store = store;
    if (store)
        for (auto signal : {&TimeStore::phaseChanged, &TimeStore::isBusyChanged,
                            &TimeStore::isClockedInChanged})
            m_connections.append(connect(store, signal, this, &PunchCommand::changed));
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
    return m_store && m_store->isReady() && !m_store->isBusy();
}

void PunchCommand::trigger() {
    if (m_store)
        m_store->startPunch();
}

} // namespace tallyworth::ui
