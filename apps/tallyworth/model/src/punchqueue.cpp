/*
 * Keeps the outbox of punches waiting to be sent, stored in the pending_mutation table. When a
 * queued_punch table exists, it also records which signed-in user owns each entry. Every call goes
 * through the writer handed in at construction: enqueue, claimUnowned and recordRejection run as
 * writes, and the rest run as reads. Readers filter by owner either in C++ over fetched rows
 * (entriesOf, dueIdsOf) or in SQL assembled from ownedEntries, ownerTest and waitingState (hasDue,
 * summaryOf). Each helper checks hasOwnerTable again, so without that table every entry counts as
 * the caller's and no owner data is written or read.
 */
#include "tallyworth/model/punchqueue.h"

#include "tallyworth/store/queuedpunchrecord.h"

#include "wexfield/store/databaserecord.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

using State = wx::PendingMutation::State;

// Without the owners' table (its migration failed) the queue works as the outbox alone:
// every queued punch is taken as the signed-in user's.
bool hasOwnerTable(wx::Database& db) {
    // Looks the table up in sqlite_master by type and name; any row means it exists. Each helper
    // runs this query again, so one read may ask it several times.
    return !db.fetchRows(u"SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = ? AND \"name\" = ?"_s,
                         {u"table"_s, QString::fromLatin1(QueuedPunchRecord::databaseTableName)})
                .isEmpty();
}

// Entry IDs recorded for this owner; an owner with no rows gives an empty set.
QSet<QString> ownedIds(wx::Database& db, const QString& owner) {
    QSet<QString> ids;
    for (const QueuedPunchRecord& row :
         wx::fetchAll<QueuedPunchRecord>(db, wx::Column("owner") == owner))
        ids.insert(row.entryID);
    return ids;
}

QList<wx::PendingMutation> queuedEntries(wx::Database& db) {
    // Sorted by createdAt, with id breaking ties, so the list follows queueing order.
    return wx::fetchAll<wx::PendingMutation>(db, {}, {wx::Column("createdAt"), wx::Column("id")});
}

// The owner's entries as a FROM clause (alias m) ending in a WHERE condition that more
// conditions may follow with AND, and its arguments; without the owners' table, every entry.
struct OwnedEntries {
    // Text placed after FROM that always ends in a WHERE condition, so a caller appends " AND "
    // and its own condition.
    QString from;
    // Fills the placeholders in from: the owner when the owners' table exists, nothing otherwise.
    wx::StatementArguments arguments;
};

OwnedEntries ownedEntries(wx::Database& db, const QString& owner) {
    if (!hasOwnerTable(db))
        return {u"\"pending_mutation\" AS m WHERE TRUE"_s, {}};
    // The inner join keeps only entries with a queued_punch row for this owner, so an entry queued
    // without an owner is left out.
    return {u"\"pending_mutation\" AS m JOIN \"queued_punch\" AS q ON q.\"entryID\" = m.\"id\" "
            u"WHERE q.\"owner\" = ?"_s,
            {owner}};
}

// The condition that m is the owner's, and its arguments; without the owners' table,
// every entry is.
QString ownerTest(wx::Database& db) {
    // Written as an EXISTS test, so it can follow other conditions on m in a WHERE clause without
    // adding a join to the FROM.
    return hasOwnerTable(db) ? u"EXISTS (SELECT 1 FROM \"queued_punch\" AS q WHERE "
                               u"q.\"entryID\" = m.\"id\" AND q.\"owner\" = ?)"_s
                             : u"TRUE"_s;
}

// Must see the same table state as ownerTest so the placeholder count matches: one argument with
// the table, none without.
wx::StatementArguments ownerArguments(wx::Database& db, const QString& owner) {
    return hasOwnerTable(db) ? wx::StatementArguments{owner} : wx::StatementArguments{};
}

// The condition on m's state for entries still to be sent, and its arguments.
const QString waitingState = u"m.\"state\" IN (?, ?)"_s;
// These two values fill the two placeholders of waitingState, in the same order.
wx::StatementArguments waitingStates() {
    return {wx::rawText(State::pending), wx::rawText(State::inFlight)};
}

qint64 countOf(wx::Database& db, const OwnedEntries& owned, const QString& condition,
               const wx::StatementArguments& arguments) {
    // The owner's arguments come first because their placeholder comes first in the assembled
    // text.
    const auto rows = db.fetchRows(u"SELECT COUNT(*) FROM "_s + owned.from + u" AND "_s + condition,
                                   owned.arguments + arguments);
    qint64 count = 0;
    // An empty result, or a value that does not decode, leaves the count at zero.
    if (!rows.isEmpty() && !rows.first().isEmpty())
        wx::fromDatabaseValue(rows.first().first(), count);
    return count;
}

// The newest createdAt in the outbox, if any.
std::optional<wx::Date> newestCreatedAt(wx::Database& db) {
    const auto rows = db.fetchRows(u"SELECT MAX(\"createdAt\") FROM \"pending_mutation\""_s);
    wx::Date newest{};
    // An empty result, an empty row or a value that does not decode as a date all give nullopt.
    if (rows.isEmpty() || rows.first().isEmpty() ||
        !wx::fromDatabaseValue(rows.first().first(), newest))
        return std::nullopt;
    return newest;
}

} // namespace

PunchQueue::PunchQueue(const wx::DatabaseManager& database)
    : writer_(database.writer()) {}

void PunchQueue::enqueue(wx::PendingMutation entry, const std::optional<QString>& owner) const {
    writer_->write([&](wx::Database& db) {
        // Stored with millisecond precision, so compared as stored: one millisecond later
        // is the next moment.
        entry.createdAt = std::chrono::floor<std::chrono::milliseconds>(entry.createdAt);
        // Keeps createdAt strictly increasing. Example: newest stored is .500 and the entry floors
        // to .500, so it becomes .501.
        if (const std::optional<wx::Date> newest = newestCreatedAt(db);
            newest && entry.createdAt <= *newest)
            entry.createdAt = *newest + std::chrono::milliseconds(1);
        wx::insert(db, entry);
        // With no owner given, or without the owners' table, only the outbox row is written;
        // claimUnowned may later assign such an entry.
        if (owner && hasOwnerTable(db))
            wx::insert(db, QueuedPunchRecord{entry.id, *owner, std::nullopt});
    });
}

QList<wx::PendingMutation> PunchQueue::entriesOf(const QString& owner) const {
    return writer_->read([&](wx::Database& db) {
        // Without the owners' table, owner is ignored and every entry not yet done is returned.
        const bool everyone = !hasOwnerTable(db);
        const QSet<QString> owned = everyone ? QSet<QString>() : ownedIds(db, owner);
        QList<wx::PendingMutation> entries = queuedEntries(db);
        entries.removeIf([&](const wx::PendingMutation& entry) {
            // Done entries are dropped. Failed ones stay, so callers that want only sendable
            // entries filter them out themselves.
            return entry.state == State::done || (!everyone && !owned.contains(entry.id));
        });
        return entries;
    });
}

bool PunchQueue::hasDue(const QString& owner) const {
    return writer_->read([&](wx::Database& db) {
        const OwnedEntries owned = ownedEntries(db, owner);
        // LIMIT 1 stops at the owner's first pending or in-flight entry, so the whole queue is
        // never counted.
        return !db.fetchRows(u"SELECT 1 FROM "_s + owned.from + u" AND "_s + waitingState +
                                 u" LIMIT 1"_s,
                             owned.arguments + waitingStates())
                    .isEmpty();
    });
}

// Pending and in-flight entries, taken as entriesOf minus failed ones; unlike hasDue, this reads
// the owner's whole list.
QSet<QString> PunchQueue::dueIdsOf(const QString& owner) const {
    QSet<QString> due;
    for (const wx::PendingMutation& entry : entriesOf(owner))
        if (entry.state != State::failed)
            due.insert(entry.id);
    return due;
}

// Counted and found by query: a press reads this, and must not read the whole queue.
PunchQueue::Summary PunchQueue::summaryOf(const QString& owner) const {
    return writer_->read([&](wx::Database& db) {
        const OwnedEntries owned = ownedEntries(db, owner);
        Summary summary;
        summary.waiting = countOf(db, owned, waitingState, waitingStates());
        // Failed entries are what the summary counts as refused.
        summary.refused =
            countOf(db, owned, u"m.\"state\" = ?"_s, {wx::rawText(State::failed)});
        // Walked from the newest by the createdAt index: the owner's last one is near the end.
        const auto last = db.fetchRows(
            u"SELECT m.\"id\" FROM \"pending_mutation\" AS m INDEXED BY "
            u"\"pending_mutation_on_createdAt\" WHERE "_s +
                waitingState + u" AND m.\"payload\" IS NOT NULL AND "_s + ownerTest(db) +
                u" ORDER BY m.\"createdAt\" DESC, m.\"id\" DESC LIMIT 1"_s,
            waitingStates() + ownerArguments(db, owner));
        // Only the id comes from the indexed query; the full row is then fetched by id, and if
        // nothing matches, lastWaiting stays empty.
        QString lastId;
        if (!last.isEmpty() && !last.first().isEmpty() &&
            wx::fromDatabaseValue(last.first().first(), lastId)) {
            const auto entries = wx::fetchAll<wx::PendingMutation>(db, wx::Column("id") == lastId);
            if (!entries.isEmpty())
                summary.lastWaiting = entries.first();
        }
        return summary;
    });
}

bool PunchQueue::holdsEvent(const QString& eventId) const {
    return writer_->read([&](wx::Database& db) {
        // True when any outbox entry, in any state and of any owner, has this entity ID.
        return !wx::fetchAll<wx::PendingMutation>(db, wx::Column("entityID") == eventId).isEmpty();
    });
}

void PunchQueue::claimUnowned(const QString& owner) const {
    writer_->write([&](wx::Database& db) {
        if (!hasOwnerTable(db))
            return;
        // First drops owner rows whose outbox entry is gone, so stale rows cannot block or distort
        // the claim.
        db.execute(u"DELETE FROM \"queued_punch\" WHERE \"entryID\" NOT IN "
                   u"(SELECT \"id\" FROM \"pending_mutation\")"_s);
        // Then assigns every punch entry that has no owner row to this owner. Entries of other
        // kinds stay unowned, and a repeated call changes nothing.
        db.execute(
            u"INSERT INTO \"queued_punch\" (\"entryID\", \"owner\") "
            u"SELECT \"id\", ? FROM \"pending_mutation\" WHERE \"entity\" = ? AND \"id\" NOT IN "
            u"(SELECT \"entryID\" FROM \"queued_punch\")"_s,
            {owner, u"punch"_s});
    });
}

void PunchQueue::recordRejection(const QString& entryID, const QString& text) const {
    writer_->write([&](wx::Database& db) {
        if (!hasOwnerTable(db))
            return;
        // Only an entry that already has an owner row receives the text; for any other entry the
        // update touches no row.
        db.execute(u"UPDATE \"queued_punch\" SET \"rejection\" = ? WHERE \"entryID\" = ?"_s,
                   {text, entryID});
    });
}

std::optional<QString> PunchQueue::rejectionOf(const QString& entryID) const {
    return writer_->read([&](wx::Database& db) -> std::optional<QString> {
        if (!hasOwnerTable(db))
            return std::nullopt;
        const auto rows = wx::fetchAll<QueuedPunchRecord>(db, wx::Column("entryID") == entryID);
        // Gives nullopt both for an unknown entry and for one with no recorded rejection.
        return rows.isEmpty() ? std::nullopt : rows.first().rejection;
    });
}

} // namespace tallyworth
