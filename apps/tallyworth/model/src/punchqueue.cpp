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
    return !db.fetchRows(u"SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = ? AND \"name\" = ?"_s,
                         {u"table"_s, QString::fromLatin1(QueuedPunchRecord::databaseTableName)})
                .isEmpty();
}

QSet<QString> ownedIds(wx::Database& db, const QString& owner) {
    QSet<QString> ids;
    for (const QueuedPunchRecord& row :
         wx::fetchAll<QueuedPunchRecord>(db, wx::Column("owner") == owner))
        ids.insert(row.entryID);
    return ids;
}

QList<wx::PendingMutation> queuedEntries(wx::Database& db) {
    return wx::fetchAll<wx::PendingMutation>(db, {}, {wx::Column("createdAt"), wx::Column("id")});
}

// The newest createdAt in the outbox, if any.
std::optional<wx::Date> newestCreatedAt(wx::Database& db) {
    const auto rows = db.fetchRows(u"SELECT MAX(\"createdAt\") FROM \"pending_mutation\""_s);
    wx::Date newest{};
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
        if (const std::optional<wx::Date> newest = newestCreatedAt(db);
            newest && entry.createdAt <= *newest)
            entry.createdAt = *newest + std::chrono::milliseconds(1);
        wx::insert(db, entry);
        if (owner && hasOwnerTable(db))
            wx::insert(db, QueuedPunchRecord{entry.id, *owner, std::nullopt});
    });
}

QList<wx::PendingMutation> PunchQueue::entriesOf(const QString& owner) const {
    return writer_->read([&](wx::Database& db) {
        const bool everyone = !hasOwnerTable(db);
        const QSet<QString> owned = everyone ? QSet<QString>() : ownedIds(db, owner);
        QList<wx::PendingMutation> entries = queuedEntries(db);
        entries.removeIf([&](const wx::PendingMutation& entry) {
            return entry.state == State::done || (!everyone && !owned.contains(entry.id));
        });
        return entries;
    });
}

QSet<QString> PunchQueue::dueIdsOf(const QString& owner) const {
    QSet<QString> due;
    for (const wx::PendingMutation& entry : entriesOf(owner))
        if (entry.state != State::failed)
            due.insert(entry.id);
    return due;
}

PunchQueue::Summary PunchQueue::summaryOf(const QString& owner) const {
    Summary summary;
    for (wx::PendingMutation& entry : entriesOf(owner)) {
        if (entry.state == State::failed) {
            ++summary.refused;
            continue;
        }
        ++summary.waiting;
        if (entry.payload)
            summary.lastWaiting = std::move(entry);
    }
    return summary;
}

bool PunchQueue::holdsEvent(const QString& eventId) const {
    return writer_->read([&](wx::Database& db) {
        return !wx::fetchAll<wx::PendingMutation>(db, wx::Column("entityID") == eventId).isEmpty();
    });
}

void PunchQueue::claimUnowned(const QString& owner) const {
    writer_->write([&](wx::Database& db) {
        if (!hasOwnerTable(db))
            return;
        db.execute(u"DELETE FROM \"queued_punch\" WHERE \"entryID\" NOT IN "
                   u"(SELECT \"id\" FROM \"pending_mutation\")"_s);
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
        db.execute(u"UPDATE \"queued_punch\" SET \"rejection\" = ? WHERE \"entryID\" = ?"_s,
                   {text, entryID});
    });
}

std::optional<QString> PunchQueue::rejectionOf(const QString& entryID) const {
    return writer_->read([&](wx::Database& db) -> std::optional<QString> {
        if (!hasOwnerTable(db))
            return std::nullopt;
        const auto rows = wx::fetchAll<QueuedPunchRecord>(db, wx::Column("entryID") == entryID);
        return rows.isEmpty() ? std::nullopt : rows.first().rejection;
    });
}

} // namespace tallyworth
