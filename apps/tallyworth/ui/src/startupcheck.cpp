#include "tallyworth/ui/startupcheck.h"

namespace tallyworth::ui {

StartupCheck::StartupCheck(QObject* parent) : QObject(parent) {}

StartupCheck::~StartupCheck() { stop_.request_stop(); }

void StartupCheck::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    Q_EMIT activeChanged();
    if (!active || started_ || !store_)
        return;
    started_ = true;
    Q_EMIT startedChanged();
    // Nobody awaits the check: its outcome shows only through the model.
    store_->bootstrap(stop_.get_token());
}

} // namespace tallyworth::ui
