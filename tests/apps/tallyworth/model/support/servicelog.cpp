/*
 * Reads what the test service received and stored. Request paths come from the server's in-memory
 * log, and applied events, work sessions and sign-in sessions come straight from its SQLite file.
 * Each query opens its own connection, which closes on return. Only forgetServiceSessions writes.
 */
#include "servicelog.h"

#include "os/urlloading/httpcookiestorage.h"

#include <wxtest/async.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QMap>

namespace modeltest {

QStringList requestPaths(const timeservice::testing::TestServer& server) {
    QStringList paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    return paths;
}

qsizetype countRequests(const timeservice::testing::TestServer& server, const QString& path) {
    // Counts exact matches only, so a path that differs by a query string or a trailing slash
    // counts as another path.
    return requestPaths(server).count(path);
}

bool waitForRequests(const timeservice::testing::TestServer& server, const QString& path,
                     qsizetype count) {
    // More requests than count also satisfy the wait. Returns false if waitUntil gives up first.
    return wxtest::waitUntil([&] { return countRequests(server, path) >= count; });
}

void clearSharedCookies() {
    os::HTTPCookieStorage& storage = os::HTTPCookieStorage::shared();
    for (const auto& cookie : storage.cookies())
        storage.deleteCookie(cookie);
}

void forgetServiceSessions(const timeservice::testing::TestServer& server) {
    // The file is opened read-write with a 5000 ms busy timeout, so the delete waits for a lock
    // held by the running server instead of failing at once.
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READWRITE, 5000);
    db.exec("DELETE FROM session");
}

QStringList appliedEventIds(const timeservice::testing::TestServer& server) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    // Ordered by rowid, the order in which the rows were inserted.
    SQLite::Statement query(db, "SELECT event_id FROM applied_event ORDER BY rowid");
    QStringList ids;
    while (query.executeStep())
        ids.push_back(QString::fromStdString(query.getColumn(0).getString()));
    return ids;
}

QMap<QString, qint64> sessionOfEvent(const timeservice::testing::TestServer& server) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    // Each event's punch_id names the work session it opened or closed.
    SQLite::Statement query(db, "SELECT event_id, punch_id FROM applied_event");
    QMap<QString, qint64> sessions;
    while (query.executeStep())
        sessions.insert(QString::fromStdString(query.getColumn(0).getString()),
                        query.getColumn(1).getInt64());
    return sessions;
}

QList<WorkSession> workSessions(const timeservice::testing::TestServer& server) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT punch.id, user.email, clock_in, clock_out FROM punch "
                                "JOIN user ON user.id = punch.user_id ORDER BY clock_in, punch.id");
    QList<WorkSession> sessions;
    while (query.executeStep()) {
        WorkSession session{query.getColumn(0).getInt64(),
                            QString::fromStdString(query.getColumn(1).getString()),
                            query.getColumn(2).getDouble(), std::nullopt};
        // A NULL clock_out leaves clockOut empty, which marks the session as still open.
        if (!query.getColumn(3).isNull())
            session.clockOut = query.getColumn(3).getDouble();
        sessions.push_back(session);
    }
    return sessions;
}

bool haveOverlaps(const QList<WorkSession>& sessions) {
    QMap<QString, const WorkSession*> previous;
    for (const WorkSession& session : sessions) {
        const WorkSession* before = previous.value(session.email);
        // The list is sorted by clock-in, so only each person's previous session needs checking.
        // There is an overlap if that session is still open or ends after this one starts. For
        // example, 9000–9600 followed by a clock-in at 9500 overlaps, but a clock-in at exactly
        // 9600 does not.
        if (before && (!before->clockOut || *before->clockOut > session.clockIn))
            return true;
        previous.insert(session.email, &session);
    }
    return false;
}

qsizetype workSessionCount(const timeservice::testing::TestServer& server) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT COUNT(*) FROM punch").getInt64();
}

qsizetype serviceSessionCount(const timeservice::testing::TestServer& server) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT COUNT(*) FROM session").getInt64();
}

qint64 bookedMinutes(const timeservice::testing::TestServer& server, const QString& email) {
    SQLite::Database db(server.databasePath().toStdString(), SQLite::OPEN_READONLY);
    // COALESCE returns 0 instead of NULL for a user with no closed sessions or an unknown email.
    // Sessions without a clock-out are left out.
    SQLite::Statement query(db, "SELECT COALESCE(SUM(total_minutes), 0) FROM punch "
                                "JOIN user ON user.id = punch.user_id "
                                "WHERE user.email = ? AND clock_out IS NOT NULL");
    query.bind(1, email.toStdString());
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

} // namespace modeltest
