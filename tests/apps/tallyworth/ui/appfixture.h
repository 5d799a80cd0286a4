#pragma once

#include "tallyworth/app/tallyworthapp.h"
#include "tallyworth/model/timestore.h"

#include "os/userdefaults/userdefaults.h"
#include "timeservice/testing/testserver.h"
#include "wexfield/core/asyncstream.h"
#include "wexfield/sync/networkstate.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tallyworth::testing {

// The app with its real model, on a database and preferences of its own, talking to the
// stand-in time service. The test decides the network state the model sees.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    timeservice::testing::TestServer server;
    QTemporaryDir scratch;
    os::UserDefaults defaults;
    std::optional<wx::AsyncStream<wx::NetworkState>::Continuation> network;
    std::unique_ptr<TallyworthApp> app;

    TimeStore& store() { return app->store(); }
    const timeservice::SeedUser& user() const { return server.users().front(); }

    // Opens a window and waits until it has been shown and its first frame handled.
    QQuickWindow* openWindow();
    // Signs the demo user in through the model and waits for the refreshes.
    void signIn();
    // The network goes away: the model sees offline and the service stops answering.
    void goOffline();
    // The service's next answer to path is status with the error text {"error": text}.
    void planServiceError(const QString& path, int status, const QString& text);
    // Counts the requests the service logged for a path ("api/attendance/clock-in").
    qsizetype requestsTo(const QString& path) const;
    // Waits until the work a press or an action has started has ended.
    void waitUntilIdle();
};

// The item of a window with that objectName, or null. Items that a Repeater makes are
// found through the item tree: they are no QObject children of the window.
QQuickItem* findItem(QQuickWindow* window, const QString& objectName);
// The same, failing the test when there is none.
QQuickItem* itemIn(QQuickWindow* window, const QString& objectName);

} // namespace tallyworth::testing
