#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/model/caches.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace os {
class UserDefaults;
}

namespace tallyworth {

class PunchQueue;

// What the window shows of the signed-in user's queue, and what it keeps of it between runs.
// Its counts, and the last punch queued, which stands for the user's state until the
// service confirms it: also once sent, since the open punch known from before it is out
// of date, and also across a restart that came before the service was asked again.
class QueueView {
public:
    struct Shown {
        qint64 waiting = 0;
        qint64 refused = 0;
        std::optional<PunchEvent> lastPunch;
    };

    QueueView(const PunchQueue& queue, os::UserDefaults& defaults);

    // At start and at sign-in: punches queued by a build that kept no owner become the
    // owner's, and the last punch an earlier run sent unconfirmed is taken back.
    void restore(const std::optional<QString>& owner);
    // The owner's queue as it stands; none shows nothing.
    Shown read(const std::optional<QString>& owner);
    // Before a replay sends the owner's punches: the last of them is kept, so that it goes
    // on standing for the state once sent, across a restart too, until confirmed.
    void keepLastWaiting(const QString& owner);
    // The owner's queue once they queued punch, the last of it now: from what was read
    // before, without reading the queue again (a press must cost the same with a long
    // queue). Read afresh when nothing was read for the owner yet.
    Shown queued(const QString& owner, const PunchEvent& punch);
    // The owner's punches still to be sent, in the order queued: what the service's
    // answers do not hold yet. Reads the whole queue: for an answer, never for a press.
    QList<PunchEvent> waitingPunches(const std::optional<QString>& owner) const;
    // The service's word on the open punch (today's status, a punch's answer) takes in
    // every punch sent before it, unless punchesDue() (asked only when something is kept);
    // true when that changed what read() shows.
    bool confirm(const std::optional<QString>& owner, const std::function<bool()>& punchesDue);
    // Signed out: nothing is kept for the one who left.
    void forget();

private:
    void keepUnconfirmed(const QString& owner, const PunchEvent& punch);
    void keepQueuedOpen(const std::optional<PunchEvent>& lastPunch);

    const PunchQueue& queue_;
    os::UserDefaults& defaults_;
    std::optional<caches::OwnedPunch> unconfirmed_;
    // What this run last wrote as the queued clock-in; none before its first write.
    std::optional<std::optional<QByteArray>> queuedOpenWritten_;
    // What read() or queued() showed last, and for whom.
    std::optional<QString> shownOwner_;
    Shown shown_;
};

} // namespace tallyworth
