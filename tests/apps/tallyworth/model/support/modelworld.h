#pragma once

#include "testclient.h"

#include "tallyworth/model/timestore.h"

#include "os/pathmonitor/scriptedpathsource.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/pendingmutation.h"

#include <QDate>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace modeltest {

// One installation of the app: its database file and user-defaults store in a temporary
// folder, a network that the test reports up and down, and the model on them, which can
// be closed and opened again like an app that restarts.
class ModelWorld {
public:
    // In a temporary folder of its own.
    explicit ModelWorld(const QUrl& serviceURL);
    // In a folder that outlives it (another process may open it again).
    ModelWorld(const QString& folder, const QUrl& serviceURL);
    ~ModelWorld();
    ModelWorld(const ModelWorld&) = delete;
    ModelWorld& operator=(const ModelWorld&) = delete;

    // Builds the model on the installation (closing one that is open).
    tallyworth::TimeStore& open();
    // The model goes once nothing runs; returns when its reachability loop has ended.
    void close();
    // The model goes at once, as when the app quits while a punch waits for its answer
    // (the caller runs that punch's task to its end).
    void quit();
    tallyworth::TimeStore& model() const { return *model_; }

    // The app's client for the service, used by every open().
    const std::shared_ptr<wx::HTTPClient>& client() const { return client_; }
    // How long the client's requests may stay silent from now on (60 seconds at first).
    void setTimeout(double seconds) { *timeout_ = seconds; }
    // The waits between retries that the client asked for.
    const QList<double>& waits() const { return *waits_; }
    // The date the models opened from now on take for today (the device's at first), and
    // the open one from its next look at the calendar.
    void setToday(QDate date) { *today_ = date; }

    // Reports the network through the open model's path monitor.
    void reportNetwork(bool online, bool expensive = false);
    // The path monitor of the open model has been cancelled.
    bool isNetworkCancelled() const;

    os::UserDefaults& defaults() { return *defaults_; }
    QString databasePath() const;
    // Another handle on the model's database file, for checks.
    wx::DatabaseManager database() const;
    const QString& folder() const { return folder_; }

private:
    std::unique_ptr<QTemporaryDir> temporary_;
    QString folder_;
    std::unique_ptr<os::UserDefaults> defaults_;
    RecordedWaits waits_ = std::make_shared<QList<double>>();
    std::shared_ptr<double> timeout_ = std::make_shared<double>(60);
    std::shared_ptr<QDate> today_ = std::make_shared<QDate>();
    std::shared_ptr<wx::HTTPClient> client_;
    std::shared_ptr<os::ScriptedPathSource> network_;
    std::unique_ptr<tallyworth::TimeStore> model_;
};

// Every outbox entry, whatever its state, in the order they were queued.
QList<wx::PendingMutation> outboxEntries(const wx::DatabaseManager& database);

} // namespace modeltest
