#pragma once

#include "wexfield/core/date.h"

#include <QString>

#include <optional>

namespace os {
class UserDefaults;
}

namespace tallyworth {

// The time service's clock as seen from the device: the device's clock plus the offset
// learnt from the service's own moments in its answers, kept in the user-defaults store
// across restarts. Queued punches are stamped with it, so that they sit on the same time
// line as the punches the service stamped itself.
class ServiceClock {
public:
    inline static const QString offsetKey = QStringLiteral("tallyworth.serviceClockOffset");

    explicit ServiceClock(os::UserDefaults& store);

    // Seconds since 1970 on the service's clock; the device's own time while no offset
    // is known.
    double now() const;
    // The offset in seconds (service minus device), once learnt.
    std::optional<double> offset() const { return offset_; }

    // The service stamped serviceMoment while handling a request sent at sentAt and
    // answered at receivedAt (device time): it happened in between, taken as the middle.
    void learn(double serviceMoment, wx::Date sentAt, wx::Date receivedAt);
    // The same from an answer's HTTP Date header, whole seconds only: taken when no offset
    // is known, or when the known one no longer fits the header (the device's clock was
    // set meanwhile); a finer offset learnt from a punch that still fits is kept.
    void learnFromDateHeader(const QString& httpDate, wx::Date sentAt, wx::Date receivedAt);

private:
    os::UserDefaults& store_;
    std::optional<double> offset_;
};

} // namespace tallyworth
