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
};

} // namespace tallyworth
