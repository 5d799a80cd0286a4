#pragma once

#include "timeservice/testing/testserver.h"

#include <QStringList>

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

// Forgets every cookie of the shared cookie store.
void clearSharedCookies();

} // namespace modeltest
