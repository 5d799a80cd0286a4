/*
 * Keeps queued mutations in the pending_mutation table, with each operation run as one write or
 * read through the database writer. An entry moves from pending to inFlight, is deleted when done,
 * or is marked failed with its attempts increased. recoverInFlight turns every inFlight entry back
 * to pending.
 */
#include "wexfield/store/outbox.h"

#include "wexfield/store/databaserecord.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

using State = PendingMutation::State;

Outbox::Outbox(const DatabaseManager& database)
    : writer_(database.writer()) {}

void Outbox::enqueue(const PendingMutation& mutation) const {
    writer_->write([&](Database& db) { insert(db, mutation); });
}

QList<PendingMutation> Outbox::pending() const {
    return writer_->read([](Database& db) {
        const Column state("state");
        // Failed entries are listed along with pending ones; createdAt then id gives a stable
        // order even for equal timestamps.
        return fetchAll<PendingMutation>(db, state == State::pending || state == State::failed,
                                         {Column("createdAt"), Column("id")});
    });
}

void Outbox::markInFlight(const QList<QString>& ids) const {
    // With no ids, nothing is updated and no statement with an empty IN list is built.
    if (ids.isEmpty())
        return;
    updateState(ids, State::inFlight);
}

void Outbox::markDone(const QString& id) const {
    writer_->write(
        [&](Database& db) { db.execute(u"DELETE FROM pending_mutation WHERE id = ?"_s, {id}); });
}

void Outbox::markFailed(const QString& id) const {
    writer_->write([&](Database& db) {
        db.execute(
            u"UPDATE pending_mutation\nSET state = ?, attempts = attempts + 1\nWHERE id = ?"_s,
            {rawText(State::failed), id});
    });
}

void Outbox::recoverInFlight() const {
    writer_->write([](Database& db) {
        db.execute(u"UPDATE pending_mutation SET state = ? WHERE state = ?"_s,
                   {rawText(State::pending), rawText(State::inFlight)});
    });
}

void Outbox::purgeAll() const {
    writer_->write([](Database& db) { db.execute(u"DELETE FROM pending_mutation"_s); });
}

void Outbox::updateState(const QList<QString>& ids, State state) const {
    // One placeholder per id: three ids give "IN (?,?,?)", bound after the state as state, id1,
    // id2, id3.
    const QString sql = u"UPDATE pending_mutation SET state = ? WHERE id IN ("_s +
                        QStringList(ids.size(), u"?"_s).join(u',') + u")"_s;
    StatementArguments arguments{rawText(state)};
    for (const QString& id : ids)
        arguments.push_back(id);
    writer_->write([&](Database& db) { db.execute(sql, arguments); });
}

} // namespace wx
