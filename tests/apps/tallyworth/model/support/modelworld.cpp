/*
 * Builds one installation of the app for model tests. The folder, defaults file, client, time-out,
 * recorded waits and today's date last as long as the world, so a reopened model sees what the
 * earlier one stored. Each open() makes a new model and a new scripted network source. close()
 * waits for the model to go idle before quit() drops it.
 */
#include "modelworld.h"

#include "wexfield/store/databaserecord.h"
#include "wexfield/sync/reachability.h"

#include <wxtest/async.h>

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace modeltest {

ModelWorld::ModelWorld(const QUrl& serviceURL)
    : temporary_(std::make_unique<QTemporaryDir>()) {
    folder_ = temporary_->path();
    defaults_ = std::make_unique<os::UserDefaults>(QDir(folder_).filePath(u"defaults.conf"_s));
    client_ = makeClient(serviceURL, timeout_, waits_);
}

// Here temporary_ stays null, so nothing removes the folder when the world is destroyed.
ModelWorld::ModelWorld(const QString& folder, const QUrl& serviceURL)
    : folder_(folder)
    , defaults_(std::make_unique<os::UserDefaults>(QDir(folder).filePath(u"defaults.conf"_s)))
    , client_(makeClient(serviceURL, timeout_, waits_)) {}

ModelWorld::~ModelWorld() {
    // Destroying the world therefore waits for any replay or busy work of an open model to end.
    close();
}

tallyworth::TimeStore& ModelWorld::open() {
    close();
    auto network = std::make_shared<os::ScriptedPathSource>();
    network_ = network;
    // The reachability lambda holds its own reference to this open's network source. The date
    // lambda reads the shared today_ on each call, so a date set after open reaches this model,
    // and the unset (invalid) date means the device's date.
    model_ = std::make_unique<tallyworth::TimeStore>(
        wx::DatabaseManager(databasePath()), client_, *defaults_,
        [network] { return wx::Reachability::states(network); },
        [today = today_] { return today->isValid() ? *today : QDate::currentDate(); });
    return *model_;
}

void ModelWorld::close() {
    if (!model_)
        return;
    // A replay still running would outlive the model and be reported as a leak at exit.
    wxtest::waitUntil([this] { return !model_->isReplaying() && !model_->isBusy(); });
    quit();
}

void ModelWorld::quit() {
    if (!model_)
        return;
    model_.reset();
    // The loop wakes on the event loop, sees the model gone and cancels its monitor.
    wxtest::waitUntil([this] { return network_->isCancelled(); });
}

void ModelWorld::reportNetwork(bool online, bool expensive) {
    os::NWPath path;
    path.status = online ? os::NWPath::Status::satisfied : os::NWPath::Status::unsatisfied;
    path.isExpensive = expensive;
    // Needs a model opened at least once, since only open() sets network_.
    network_->report(path);
}

bool ModelWorld::isNetworkCancelled() const {
    return network_ && network_->isCancelled();
}

QString ModelWorld::databasePath() const {
    return QDir(folder_).filePath(u"tallyworth.sqlite"_s);
}

wx::DatabaseManager ModelWorld::database() const {
    return wx::DatabaseManager(databasePath());
}

QList<wx::PendingMutation> outboxEntries(const wx::DatabaseManager& database) {
    return database.writer()->read(
        [](wx::Database& db) { return wx::fetchAll<wx::PendingMutation>(db); });
}

} // namespace modeltest
