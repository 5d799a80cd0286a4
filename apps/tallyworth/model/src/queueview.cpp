/*
 * Decides what the user sees of their queued punches: how many wait, how many were refused, and
 * which punch to show last. Counts and the last waiting entry come from PunchQueue. One
 * unconfirmed punch is kept in UserDefaults, so the last punch can still be shown after its outbox
 * entry is gone, until confirm drops it. read caches its result per owner so that queued can
 * update it without a query. Database failures are logged and shown as empty values instead of
 * being thrown.
 */
#include "tallyworth/model/queueview.h"

#include "modellog.h"
#include "tallyworth/model/punchqueue.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/domain/punch.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// The last punch still to be sent, as queued.
std::optional<PunchEvent> lastWaitingPunch(const PunchQueue::Summary& summary) {
    if (!summary.lastWaiting)
        return std::nullopt;
    try {
        // An unreadable payload is logged and gives no punch.
        return wx::JSONCoding::decoder().decode<PunchEvent>(*summary.lastWaiting->payload);
    } catch (...) {
        modelLog().failure(u"Could not read the last queued punch"_s, std::current_exception());
        return std::nullopt;
    }
}

} // namespace

QueueView::QueueView(const PunchQueue& queue, os::UserDefaults& defaults)
    : queue_(queue)
    , defaults_(defaults) {}

void QueueView::restore(const std::optional<QString>& owner) {
    if (!owner)
        return;
    // Under whose session that older build would have sent them.
    try {
        // A failed claim is only logged, so the stored unconfirmed punch is still restored
        // afterwards.
        queue_.claimUnowned(*owner);
    } catch (...) {
        modelLog().failure(u"Could not claim punches queued without an owner"_s,
                           std::current_exception());
    }
    const std::optional<QByteArray> data = defaults_.data(caches::unconfirmedPunchKey);
    std::optional<caches::OwnedPunch> kept = data ? caches::decodeOwnedPunch(*data) : std::nullopt;
    // A kept punch that belongs to another owner stays in storage but is not loaded.
    if (kept && kept->owner == *owner)
        unconfirmed_ = std::move(kept);
}

QueueView::Shown QueueView::read(const std::optional<QString>& owner) {
    Shown shown;
    // Cleared first, so that a call without an owner makes the next queued call read from the
    // database.
    shownOwner_.reset();
    if (!owner)
        return shown;
    PunchQueue::Summary summary;
    try {
        summary = queue_.summaryOf(*owner);
    } catch (...) {
        modelLog().failure(u"Could not read the queued punches"_s, std::current_exception());
    }
    shown.waiting = summary.waiting;
    shown.refused = summary.refused;
    shown.lastPunch = lastWaitingPunch(summary);
    // With nothing waiting in the outbox, this owner's unconfirmed punch stands in as the last
    // punch.
    if (!shown.lastPunch && unconfirmed_ && unconfirmed_->owner == *owner)
        shown.lastPunch = unconfirmed_->value;
    keepQueuedOpen(shown.lastPunch);
    shownOwner_ = owner;
    shown_ = shown;
    return shown;
}

QueueView::Shown QueueView::queued(const QString& owner, const PunchEvent& punch) {
    // For a different or unknown owner the cache cannot be adjusted, so it is read afresh.
    if (shownOwner_ != owner)
        return read(owner);
    // Counted locally: the new punch is taken as waiting without querying.
    ++shown_.waiting;
    shown_.lastPunch = punch;
    keepQueuedOpen(shown_.lastPunch);
    return shown_;
}

QList<PunchEvent> QueueView::waitingPunches(const std::optional<QString>& owner) const {
    QList<PunchEvent> punches;
    if (!owner)
        return punches;
    try {
        // Failed entries and entries without a payload are skipped. A payload that fails to decode
        // ends the loop, and the punches decoded before it are still returned.
        for (const wx::PendingMutation& entry : queue_.entriesOf(*owner))
            if (entry.state != wx::PendingMutation::State::failed && entry.payload)
                punches.append(wx::JSONCoding::decoder().decode<PunchEvent>(*entry.payload));
    } catch (...) {
        modelLog().failure(u"Could not read the queued punches"_s, std::current_exception());
    }
    return punches;
}

void QueueView::keepLastWaiting(const QString& owner) {
    std::optional<PunchEvent> last;
    try {
        last = lastWaitingPunch(queue_.summaryOf(owner));
    } catch (...) {
        modelLog().failure(u"Could not read the queued punches"_s, std::current_exception());
    }
    if (last)
        keepUnconfirmed(owner, *last);
}

bool QueueView::confirm(const std::optional<QString>& owner,
                        const std::function<bool()>& punchesDue) {
    // Dropped only when the punch is this owner's and nothing of theirs is due; punchesDue is
    // called only if the first two checks pass.
    if (!unconfirmed_ || unconfirmed_->owner != owner || punchesDue())
        return false;
    forget();
    return true;
}

void QueueView::forget() {
    unconfirmed_.reset();
    defaults_.removeObject(caches::unconfirmedPunchKey);
}

// Written before the punch can be sent, so that it outlives its entry in the outbox.
void QueueView::keepUnconfirmed(const QString& owner, const PunchEvent& punch) {
    // The same owner and event ID means this punch is already kept, so storage is not rewritten.
    if (unconfirmed_ && unconfirmed_->owner == owner && unconfirmed_->value.eventId == punch.eventId)
        return;
    unconfirmed_ = caches::OwnedPunch{owner, punch};
    // If encoding fails, the punch is kept in memory only.
    if (const std::optional<QByteArray> data = caches::encodeOwnedPunch(*unconfirmed_))
        defaults_.set(*data, caches::unconfirmedPunchKey);
}

// Still written for builds that read the queued clock-in from here, but only when it
// changes: nothing in this one reads it.
void QueueView::keepQueuedOpen(const std::optional<PunchEvent>& lastPunch) {
    // Only a clock-in is written; any other last punch, or none, removes the key.
    std::optional<QByteArray> data =
        lastPunch && lastPunch->direction == wx::rawText(wx::Punch::Direction::in)
            ? caches::encodeQueuedOpen(*lastPunch)
            : std::nullopt;
    // queuedOpenWritten_ holds the last value written. An unchanged value, including a repeated
    // removal, skips the store, while the first call always writes.
    if (queuedOpenWritten_ && *queuedOpenWritten_ == data)
        return;
    if (data)
        defaults_.set(*data, caches::queuedOpenKey);
    else
        defaults_.removeObject(caches::queuedOpenKey);
    queuedOpenWritten_ = std::move(data);
}

} // namespace tallyworth
