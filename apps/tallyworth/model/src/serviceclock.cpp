/*
 * Estimates how far the service's clock runs from the device's, and now adds that offset to device
 * time. The offset is learned from a moment the service reports, or from an HTTP Date header. It
 * is stored in UserDefaults and read back at construction, so it survives a restart.
 */
#include "tallyworth/model/serviceclock.h"

#include "os/userdefaults/userdefaults.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace tallyworth {

ServiceClock::ServiceClock(os::UserDefaults& store)
    : store_(store) {
    // A stored value that is not a finite number is ignored, leaving no offset.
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
    // A non-finite moment, or a receive time earlier than the send time, leaves the offset
    // unchanged.
    if (!std::isfinite(serviceMoment) || received < sent)
        return;
    // Takes the service's moment as the middle of the exchange. Example: sent 100.0, received
    // 100.4, service 130.2 gives an offset of 30.0 s.
    offset_ = serviceMoment - (sent + received) / 2;
    // Seventeen significant digits let the double read back exactly.
    store_.set(QByteArray::number(*offset_, 'g', 17), offsetKey);
}

void ServiceClock::learnFromDateHeader(const QString& httpDate, wx::Date sentAt,
                                       wx::Date receivedAt) {
    QDateTime second = QLocale::c().toDateTime(httpDate.trimmed(),
                                               QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!second.isValid())
        return;
    // The header is in GMT, so the parsed fields are reinterpreted as UTC.
    second.setTimeSpec(Qt::UTC);
    const double serviceSecond = double(second.toSecsSinceEpoch());
    const double sent = wx::secondsSince1970(sentAt);
    const double received = wx::secondsSince1970(receivedAt);
    // The service's moment lay in [second, second + 1) and, on the device, in
    // [sent, received]; a little slack for the rounding of either clock. Without an offset
    // the device's own clock is what is held.
    constexpr double slack = 0.25;
    const double held = offset_.value_or(0);
    // If the held offset already places the exchange inside the header's second, it is kept, since
    // a one-second header cannot refine it.
    if (received + held >= serviceSecond - slack && sent + held < serviceSecond + 1 + slack)
        return;
    // Otherwise the middle of the header's second stands in for the service's moment.
    learn(serviceSecond + 0.5, sentAt, receivedAt);
}

} // namespace tallyworth
