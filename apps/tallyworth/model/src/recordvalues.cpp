/*
 * Exposes one server punch record's fields to QML, each reading as empty or undefined when there
 * is no record.
 */
#include "tallyworth/model/recordvalues.h"
#include "qmlvariant.h"

namespace tallyworth {

QDateTime ServerPunchValue::clockIn() const {
    // Without a record this gives an invalid QDateTime rather than undefined.
    return punch_ ? dateTimeFromSeconds(punch_->clockIn) : QDateTime();
}

QVariant ServerPunchValue::clockOut() const {
    // Seconds since 1970 become a UTC QDateTime; a missing clock-out stays undefined.
    return punch_ && punch_->clockOut ? QVariant(dateTimeFromSeconds(*punch_->clockOut))
                                      : QVariant();
}

QVariant ServerPunchValue::breakMinutes() const {
    // qmlVariant turns an absent optional into undefined and whole numbers into qint64.
    return punch_ ? qmlVariant(punch_->breakMinutes) : QVariant();
}

QVariant ServerPunchValue::totalMinutes() const {
    return punch_ ? qmlVariant(punch_->totalMinutes) : QVariant();
}

QVariant ServerPunchValue::projectId() const {
    return punch_ ? qmlVariant(punch_->projectId) : QVariant();
}

QVariant ServerPunchValue::task() const {
    return punch_ ? qmlVariant(punch_->task) : QVariant();
}

} // namespace tallyworth
