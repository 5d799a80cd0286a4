#include "tallyworth/ui/startupcheck.h"

namespace tallyworth::ui {

StartupCheck::StartupCheck(QObject* parent) : QObject(parent) {}

StartupCheck::~StartupCheck() { m_stop.request_stop(); }

void StartupCheck::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (!active || m_started || !m_store)
        return;
    m_started = true;
    Q_EMIT startedChanged();
    // Nobody awaits the check: its outcome shows only through the model.
    m_store->bootstrap(m_stop.get_token());
}

} // namespace tallyworth::ui
