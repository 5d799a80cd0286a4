#include "tallyworth/model/serviceclock.h"

#include "os/userdefaults/userdefaults.h"

#include <cmath>

namespace tallyworth {

ServiceClock::ServiceClock(os::UserDefaults& store)
    : store_(store) {
    if (const std::optional<QByteArray> data = store_.data(offsetKey)) {
        bool ok = false;
        const double stored = data->toDouble(&ok);
        if (ok && std::isfinite(stored))
            offset_ = stored;
    }
}

double ServiceClock::now() const {
    return wx::secondsSince1970(std::chrono::system_clock::now()) + offset_.value_or(0);
}

void ServiceClock::learn(double serviceMoment, wx::Date sentAt, wx::Date receivedAt) {
    const double sent = wx::secondsSince1970(sentAt);
    const double received = wx::secondsSince1970(receivedAt);
    if (!std::isfinite(serviceMoment) || received < sent)
        return;
    offset_ = serviceMoment - (sent + received) / 2;
    store_.set(QByteArray::number(*offset_, 'g', 17), offsetKey);
}

} // namespace tallyworth
