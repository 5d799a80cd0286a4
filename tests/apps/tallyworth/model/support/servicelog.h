#pragma once

#include "timeservice/testing/testserver.h"

#include <QMap>
#include <QStringList>

#include <optional>

// What the stand-in time service saw and keeps, for checks.
namespace modeltest {

// The paths of the requests the service received, in order.
QStringList requestPaths(const timeservice::testing::TestServer& server);
qsizetype countRequests(const timeservice::testing::TestServer& server, const QString& path);
// Spins the event loop until the service has received count requests for path.
bool waitForRequests(const timeservice::testing::TestServer& server, const QString& path,
                     qsizetype count);

// From the service's own database: the ids of the batch events it applied, in order,
// and its work sessions (one per applied clock-in).
QStringList appliedEventIds(const timeservice::testing::TestServer& server);
qsizetype workSessionCount(const timeservice::testing::TestServer& server);
// The sign-in sessions the service holds (not ended by a logout).
qsizetype serviceSessionCount(const timeservice::testing::TestServer& server);
// The minutes the service booked for the user's closed work sessions.
qint64 bookedMinutes(const timeservice::testing::TestServer& server, const QString& email);

// One work session in the service's records.
struct WorkSession {
    qint64 id = 0;
    QString email;
    double clockIn = 0;
    std::optional<double> clockOut;
};

// For every event the service applied (online or in a batch), the work session it opened
// or closed.
QMap<QString, qint64> sessionOfEvent(const timeservice::testing::TestServer& server);

// Every work session the service holds, by clock-in time.
QList<WorkSession> workSessions(const timeservice::testing::TestServer& server);
// Two sessions of one person that share a moment, or an open session that is not that
// person's last: what a doubled or misplaced punch leaves behind.
bool haveOverlaps(const QList<WorkSession>& sessions);

// Forgets every cookie of the shared cookie store.
void clearSharedCookies();

// The service forgets every session it gave (they expired, or were signed out elsewhere):
// its next answer to any of them is 401. Works whether it runs or not.
void forgetServiceSessions(const timeservice::testing::TestServer& server);

} // namespace modeltest
