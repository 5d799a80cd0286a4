#pragma once

#include "wexfield/store/databasemanager.h"
#include "wexfield/store/pendingmutation.h"

#include <QList>

namespace wx {

// The operations on the queued writes. Each one is a single transaction, serialised with
// every other write of the database; no sequence of them is atomic. Errors of the
// database layer (DatabaseError) are thrown unchanged.
class Outbox {
public:
    explicit Outbox(const DatabaseManager& database);

    // Inserts the entry as it is; a duplicate id or idempotency key throws the
    // constraint error and stores nothing.
    void enqueue(const PendingMutation& mutation) const;
    // The pending and failed entries, by createdAt and then id (as stored text).
    QList<PendingMutation> pending() const;
    // Sets the listed entries in flight; an empty list does not touch the database.
    void markInFlight(const QList<QString>& ids) const;
    // Deletes the entry: the service took it.
    void markDone(const QString& id) const;
    // The entry becomes failed with one more attempt.
    void markFailed(const QString& id) const;
    // Every entry in flight returns to pending, attempts unchanged.
    void recoverInFlight() const;
    void purgeAll() const;

    const std::shared_ptr<DatabaseWriter>& writer() const { return writer_; }

private:
    void updateState(const QList<QString>& ids, PendingMutation::State state) const;

    std::shared_ptr<DatabaseWriter> writer_;
};

} // namespace wx
