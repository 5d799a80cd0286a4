#include "tallyworth/model/timestore.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/defaultclient.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/timedatabase.h"
#include "tallyworth/model/timemutationexecutor.h"
#include "tallyworth/store/punchmigration.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/record.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/sync/reachability.h"
#include "wexfield/sync/syncengine.h"

#include <QStandardPaths>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

constexpr int maxReplayAttempts = 5;

QDateTime dateTimeFromSeconds(double secondsSince1970) {
    const wx::Date date = wx::dateFromSecondsSince1970(secondsSince1970);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

// Whole numbers reach QML as qint64, which it reads as a number.
template <class T> QVariant optionalValue(const std::optional<T>& value) {
    if (!value)
        return {};
    if constexpr (std::is_integral_v<T>)
        return QVariant::fromValue(qint64(*value));
    else
        return QVariant::fromValue(*value);
}

QVariant optionalDateTime(const std::optional<double>& seconds) {
    return seconds ? QVariant(dateTimeFromSeconds(*seconds)) : QVariant();
}

} // namespace

wx::AsyncStream<wx::NetworkState> TimeStore::systemNetworkStates() {
    return wx::Reachability::states();
}

std::unique_ptr<TimeStore> TimeStore::live(std::shared_ptr<wx::HTTPClient> client) {
    OpenedDatabase opened =
        openTimeDatabase(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    auto store = std::make_unique<TimeStore>(std::move(opened.database), std::move(client),
                                             os::UserDefaults::standard());
    if (opened.failure)
        store->setLastError(u"Disk store unavailable: "_s + *opened.failure);
    return store;
}

TimeStore::TimeStore(wx::DatabaseManager database, std::shared_ptr<wx::HTTPClient> client,
                     os::UserDefaults& profileStore, NetworkStates networkStates, QObject* parent)
    : QObject(parent)
    , database_(std::move(database))
    , client_(client ? std::move(client) : makeDefaultClient())
    , profileStore_(profileStore)
    , outbox_(database_)
    , syncEngine_(wx::SyncEngine::create(outbox_, std::make_shared<TimeMutationExecutor>(client_),
                                         maxReplayAttempts)) {
    try {
        database_.migrate(registerPunchMigration);
    } catch (...) {
        setLastError(textualDescription(std::current_exception()));
    }
    // Entries in flight now were left by a process that ended during a replay. They are
    // waiting again: without this they would be neither counted nor ever replayed when
    // nothing else is queued.
    try {
        outbox_.recoverInFlight();
    } catch (...) {
    }
    // workedToday(now) is derived: announced whenever one of its inputs is.
    for (auto input : {&TimeStore::dayMinutesChanged, &TimeStore::openPunchChanged,
                       &TimeStore::queuedOpenEventChanged})
        connect(this, input, this, &TimeStore::workedTodayChanged);
    restoreProfile();
    restoreProjectsCache();
    restoreQueueState();
    // Runs for the model's whole life; holds it weakly and ends when it goes.
    observeReachability(this, std::move(networkStates), reachabilityStop_.get_token());
}

TimeStore::~TimeStore() {
    reachabilityStop_.request_stop();
}

// Change notification: a value equal to the current one (by its type's own equality)
// is stored silently; any other is stored and announced.
template <class T> void TimeStore::assign(T& property, T value, void (TimeStore::*changed)()) {
    const bool equal = wx::valueEqual(property, value);
    property = std::move(value);
    if (!equal)
        Q_EMIT(this->*changed)();
}

void TimeStore::setPhase(Phase phase) {
    assign(phase_, phase, &TimeStore::phaseChanged);
}
void TimeStore::setUser(std::optional<TimeUser> user) {
    assign(user_, std::move(user), &TimeStore::userChanged);
}
void TimeStore::setProjects(QList<TimeProject> projects) {
    assign(projects_, std::move(projects), &TimeStore::projectsChanged);
}
void TimeStore::setQueuedCount(qint64 count) {
    assign(queuedCount_, count, &TimeStore::queuedCountChanged);
}
void TimeStore::setDayMinutes(qint64 minutes) {
    assign(dayMinutes_, minutes, &TimeStore::dayMinutesChanged);
}
void TimeStore::setSessions(qint64 sessions) {
    assign(sessions_, sessions, &TimeStore::sessionsChanged);
}
void TimeStore::setNetworkState(wx::NetworkState state) {
    assign(networkState_, std::move(state), &TimeStore::networkStateChanged);
}
void TimeStore::setLastError(std::optional<QString> text) {
    assign(lastError_, std::move(text), &TimeStore::lastErrorChanged);
}
void TimeStore::setBusy(bool busy) {
    assign(isBusy_, busy, &TimeStore::isBusyChanged);
}
void TimeStore::setSelectedProjectID(std::optional<qint64> id) {
    assign(selectedProjectID_, id, &TimeStore::selectedProjectIDChanged);
}
void TimeStore::setTask(const QString& task) {
    assign(task_, task, &TimeStore::taskChanged);
}

// isClockedIn is derived from these two; it is announced when its own value changes.
void TimeStore::setOpenPunch(std::optional<ServerPunch> punch) {
    const bool wasClockedIn = isClockedIn();
    assign(openPunch_, std::move(punch), &TimeStore::openPunchChanged);
    if (isClockedIn() != wasClockedIn)
        Q_EMIT isClockedInChanged();
}

void TimeStore::setQueuedOpenEvent(std::optional<PunchEvent> event) {
    const bool wasClockedIn = isClockedIn();
    assign(queuedOpenEvent_, std::move(event), &TimeStore::queuedOpenEventChanged);
    if (isClockedIn() != wasClockedIn)
        Q_EMIT isClockedInChanged();
}

bool TimeStore::isOnline() const {
    return networkState_.isOnline();
}

bool TimeStore::isClockedIn() const {
    return openPunch_.has_value() || queuedOpenEvent_.has_value();
}

double TimeStore::workedToday(wx::Date now) const {
    // In floating point: a huge minute count must not overflow.
    const double base = double(dayMinutes_) * 60.0;
    std::optional<double> start;
    if (openPunch_)
        start = openPunch_->clockIn;
    else if (queuedOpenEvent_)
        start = queuedOpenEvent_->at;
    if (!start)
        return base;
    const double elapsed = wx::secondsSince1970(now) - *start;
    return elapsed >= 0 ? base + elapsed : base;
}

double TimeStore::workedToday(const QDateTime& now) const {
    return workedToday(wx::Date(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
}

QVariant TimeStore::userValue() const {
    if (!user_)
        return {};
    return QVariantMap{{u"email"_s, user_->email},
                       {u"name"_s, user_->name},
                       {u"org"_s, user_->org},
                       {u"role"_s, user_->role},
                       {u"isManager"_s, user_->isManager}};
}

QVariantList TimeStore::projectsValue() const {
    QVariantList list;
    list.reserve(projects_.size());
    for (const TimeProject& project : projects_)
        list.push_back(QVariantMap{{u"id"_s, qint64(project.id)},
                                   {u"name"_s, project.name},
                                   {u"projectCode"_s, optionalValue(project.projectCode)},
                                   {u"status"_s, optionalValue(project.status)}});
    return list;
}

QVariant TimeStore::selectedProjectIDValue() const {
    return optionalValue(selectedProjectID_);
}

void TimeStore::setSelectedProjectIDValue(const QVariant& id) {
    bool isNumber = false;
    const qint64 number = id.toLongLong(&isNumber);
    setSelectedProjectID(id.isValid() && !id.isNull() && isNumber ? std::optional(number)
                                                                  : std::nullopt);
}

QVariant TimeStore::openPunchValue() const {
    if (!openPunch_)
        return {};
    const ServerPunch& punch = *openPunch_;
    return QVariantMap{{u"id"_s, qint64(punch.id)},
                       {u"workDate"_s, punch.workDate},
                       {u"clockIn"_s, dateTimeFromSeconds(punch.clockIn)},
                       {u"clockOut"_s, optionalDateTime(punch.clockOut)},
                       {u"breakMinutes"_s, optionalValue(punch.breakMinutes)},
                       {u"totalMinutes"_s, optionalValue(punch.totalMinutes)},
                       {u"status"_s, punch.status},
                       {u"projectId"_s, optionalValue(punch.projectId)},
                       {u"task"_s, optionalValue(punch.task)}};
}

QVariant TimeStore::queuedOpenEventValue() const {
    if (!queuedOpenEvent_)
        return {};
    const PunchEvent& event = *queuedOpenEvent_;
    return QVariantMap{{u"eventId"_s, event.eventId},
                       {u"direction"_s, event.direction},
                       {u"at"_s, dateTimeFromSeconds(event.at)},
                       {u"projectId"_s, optionalValue(event.projectId)},
                       {u"task"_s, optionalValue(event.task)}};
}

QVariant TimeStore::lastErrorValue() const {
    return optionalValue(lastError_);
}

void TimeStore::startBootstrap() {
    QTimer::singleShot(0, this, [this] { bootstrap(); });
}

void TimeStore::startSignIn(const QString& email, const QString& password) {
    QTimer::singleShot(0, this, [this, email, password] { signIn(email, password); });
}

void TimeStore::startSignOut() {
    QTimer::singleShot(0, this, [this] { signOut(); });
}

void TimeStore::startPunch() {
    QTimer::singleShot(0, this, [this] {
        if (isClockedIn())
            clockOut();
        else
            clockIn();
    });
}

// The caches, restored at construction in this order.

void TimeStore::restoreProfile() {
    const std::optional<QByteArray> data = profileStore_.data(caches::profileKey);
    if (!data)
        return;
    std::optional<TimeUser> user = caches::decodeProfile(*data);
    if (!user)
        return;
    setUser(std::move(user));
    setPhase(Phase::ready);
}

void TimeStore::restoreProjectsCache() {
    const std::optional<QByteArray> data = profileStore_.data(caches::projectsKey);
    if (!data)
        return;
    std::optional<QList<TimeProject>> projects = caches::decodeProjects(*data);
    if (!projects)
        return;
    setProjects(std::move(*projects));
    if (!selectedProjectID_)
        setSelectedProjectID(projects_.isEmpty() ? std::nullopt
                                                 : std::optional(projects_.first().id));
}

void TimeStore::restoreQueueState() {
    if (const std::optional<QByteArray> data = profileStore_.data(caches::queuedOpenKey)) {
        if (std::optional<PunchEvent> event = caches::decodeQueuedOpen(*data))
            setQueuedOpenEvent(std::move(event));
    }
    refreshQueuedCount();
}

void TimeStore::persistProfile(const TimeUser& user) {
    profileStore_.set(caches::encodeProfile(user), caches::profileKey);
}

void TimeStore::persistQueueState() {
    if (queuedOpenEvent_) {
        if (const std::optional<QByteArray> data = caches::encodeQueuedOpen(*queuedOpenEvent_)) {
            profileStore_.set(*data, caches::queuedOpenKey);
            return;
        }
    }
    profileStore_.removeObject(caches::queuedOpenKey);
}

void TimeStore::refreshQueuedCount() {
    try {
        setQueuedCount(outbox_.pending().size());
    } catch (...) {
        setQueuedCount(0);
    }
}

} // namespace tallyworth
