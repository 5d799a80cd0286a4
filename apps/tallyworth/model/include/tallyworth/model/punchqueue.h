#pragma once

#include "wexfield/store/databasemanager.h"
#include "wexfield/store/pendingmutation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tallyworth {

// The offline punches in the kit's outbox, each with the person who stamped it (the table
// "queued_punch"). Every call is one transaction and throws the database layer's errors.
class PunchQueue {
public:
    explicit PunchQueue(const wx::DatabaseManager& database);

    // Inserts the entry and its owner together (without an owner, the next person to
    // sign in claims it). Its createdAt is moved just past the
    // newest queued entry's when the clock would put it before or beside it, so that the
    // replay keeps the order in which punches were stamped.
    void enqueue(wx::PendingMutation entry, const std::optional<QString>& owner) const;
    // The owner's entries (pending, in flight or failed), in the order they replay.
    QList<wx::PendingMutation> entriesOf(const QString& owner) const;
    // Whether the owner has entries still to be sent (not failed).
    bool hasDue(const QString& owner) const;
    // The ids of the owner's entries that are still to be sent (not failed).
    QSet<QString> dueIdsOf(const QString& owner) const;
    // The owner's queue at a glance: what will still be sent, the last of it with a
    // payload, and what the service refused (kept with its reason, never sent again).
    // Read by query, whatever the length of the queue.
    struct Summary {
        qint64 waiting = 0;
        qint64 refused = 0;
        std::optional<wx::PendingMutation> lastWaiting;
    };
    Summary summaryOf(const QString& owner) const;
    // Whether the punch with this event id is in the outbox (in any state).
    bool holdsEvent(const QString& eventId) const;
    // Entries queued by a build that recorded no owner become the owner's; owner rows
    // whose entry has left the outbox are dropped.
    void claimUnowned(const QString& owner) const;
    // Keeps the service's text for a refused punch.
    void recordRejection(const QString& entryID, const QString& text) const;
    std::optional<QString> rejectionOf(const QString& entryID) const;

private:
    std::shared_ptr<wx::DatabaseWriter> writer_;
};

} // namespace tallyworth
