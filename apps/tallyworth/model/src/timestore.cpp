#include "tallyworth/model/timestore.h"
#include "modellog.h"
#include "qmlvariant.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/defaultclient.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/model/sessionboundexecutor.h"
#include "tallyworth/model/timedatabase.h"
#include "tallyworth/model/timemutationexecutor.h"
#include "tallyworth/store/punchmigration.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/record.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/sync/reachability.h"
#include "wexfield/sync/syncengine.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// The service's refusal of a punch is final: sent again later it could only land at a
// moment where it no longer belongs (a clock-in after the session it overlapped closed).
// Failures that are not a verdict leave an entry pending and use no attempt.
constexpr int maxReplayAttempts = 1;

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
        store->setLastError(QCoreApplication::translate("TimeStore", "Disk store unavailable: %1")
                                .arg(*opened.failure));
    return store;
}

TimeStore::TimeStore(wx::DatabaseManager database, std::shared_ptr<wx::HTTPClient> client,
                     os::UserDefaults& profileStore, NetworkStates networkStates, QObject* parent)
    : QObject(parent)
    , database_(std::move(database))
    , client_(client ? std::move(client) : makeDefaultClient())
    , profileStore_(profileStore)
    , outbox_(database_)
    , punchQueue_(database_) {
    // A punch goes out only while the replay that planned it still serves the person who
    // stamped it; the engine may outlive the model by one send.
    const QPointer<TimeStore> self(this);
    auto mayBeSent = [self](const wx::PendingMutation&) {
        return self && self->replaySession_ && self->replaySession_->stillCurrent();
    };
    syncEngine_ = wx::SyncEngine::create(
        outbox_,
        std::make_shared<SessionBoundExecutor>(std::make_shared<TimeMutationExecutor>(client_),
                                               std::move(mayBeSent)),
        maxReplayAttempts);
    // Every answer's Date header keeps the service's clock known, also before any punch.
    client_->observeAnswers(
        [self](const os::HTTPURLResponse& response, wx::Date sentAt, wx::Date receivedAt) {
            if (const std::optional<QString> date = response.value(u"Date"); self && date)
                self->serviceClock_.learnFromDateHeader(*date, sentAt, receivedAt);
        });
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
        modelLog().failure(u"Could not recover replays left in flight"_s, std::current_exception());
    }
    connect(&catalog_, &ProjectCatalog::projectsChanged, this, &TimeStore::projectsChanged);
    connect(&catalog_, &ProjectCatalog::selectedProjectIDChanged, this,
            &TimeStore::selectedProjectIDChanged);
    // workedToday(now) is derived: announced whenever one of its inputs is.
    for (auto input : {&TimeStore::dayMinutesChanged, &TimeStore::openPunchChanged,
                       &TimeStore::queuedOpenEventChanged})
        connect(this, input, this, &TimeStore::workedTodayChanged);
    queuePunchLeftInFlight();
    restoreProfile();
    restoreOpenPunch();
    catalog_.restore();
    restoreQueueState();
    // Run for the model's whole life; they hold it weakly and end when it goes.
    observeReachability(this, std::move(networkStates), reachabilityStop_.get_token());
    observeReplayOutcomes(this, syncEngine_->outcomeStream(), reachabilityStop_.get_token());
    // Punches queued in an earlier run go out as soon as the service takes them.
    if (hasDuePunches())
        QTimer::singleShot(0, this, &TimeStore::requestReplay);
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
void TimeStore::setQueuedCount(qint64 count) {
    assign(queuedCount_, count, &TimeStore::queuedCountChanged);
}
void TimeStore::setRefusedCount(qint64 count) {
    assign(refusedCount_, count, &TimeStore::refusedCountChanged);
}
void TimeStore::setDayMinutes(qint64 minutes) {
    if (minutes == today_.dayMinutes())
        return;
    today_.setDayMinutes(minutes);
    Q_EMIT dayMinutesChanged();
}
void TimeStore::setSessionCount(qint64 count) {
    if (count == today_.sessionCount())
        return;
    today_.setSessionCount(count);
    Q_EMIT sessionsChanged();
}
void TimeStore::setNetworkState(wx::NetworkState state) {
    assign(networkState_, std::move(state), &TimeStore::networkStateChanged);
}
void TimeStore::setLastError(std::optional<QString> text) {
    assign(lastError_, std::move(text), &TimeStore::lastErrorChanged);
}
void TimeStore::noteExchange(const std::exception_ptr& error) {
    if (const std::optional<bool> reached = serviceAnswered(error))
        assign(serviceReachable_, *reached, &TimeStore::serviceReachableChanged);
}
void TimeStore::setBusy(bool busy) {
    assign(isBusy_, busy, &TimeStore::isBusyChanged);
}
void TimeStore::setSelectedProjectID(std::optional<qint64> id) {
    catalog_.select(id);
}
void TimeStore::setTask(const QString& task) {
    assign(task_, task, &TimeStore::taskChanged);
}

// isClockedIn is derived from these two; it is announced when its own value changes.
// The open punch is kept for its owner, so that a restart without the service still
// shows it (and lets them clock out).
void TimeStore::setOpenPunch(std::optional<ServerPunch> punch) {
    const bool wasClockedIn = isClockedIn();
    const bool same = wx::valueEqual(today_.openPunch(), punch);
    today_.setOpenPunch(std::move(punch));
    if (!same)
        Q_EMIT openPunchChanged();
    if (isClockedIn() != wasClockedIn)
        Q_EMIT isClockedInChanged();
    if (same)
        return;
    const std::optional<QString> owner = ownerKey();
    const std::optional<QByteArray> data =
        openPunch() && owner ? caches::encodeOpenPunch({*owner, *openPunch()}) : std::nullopt;
    if (data)
        profileStore_.set(*data, caches::openPunchKey);
    else
        profileStore_.removeObject(caches::openPunchKey);
}

void TimeStore::setLastQueuedPunch(std::optional<PunchEvent> event) {
    const bool wasClockedIn = isClockedIn();
    const std::optional<PunchEvent> openBefore = today_.queuedOpenEvent();
    today_.setLastQueuedPunch(std::move(event));
    if (!wx::valueEqual(openBefore, today_.queuedOpenEvent()))
        Q_EMIT queuedOpenEventChanged();
    if (isClockedIn() != wasClockedIn)
        Q_EMIT isClockedInChanged();
}

bool TimeStore::isOnline() const {
    return networkState_.isOnline();
}

double TimeStore::workedToday(const QDateTime& now) const {
    return workedToday(wx::Date(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
}

QVariant TimeStore::selectedProjectIDValue() const {
    return qmlVariant(selectedProjectID());
}

void TimeStore::setSelectedProjectIDValue(const QVariant& id) {
    setSelectedProjectID(wholeNumber(id));
}

QVariant TimeStore::queuedOpenEventValue() const {
    if (!queuedOpenEvent())
        return {};
    const PunchEvent& event = *queuedOpenEvent();
    return QVariantMap{{u"eventId"_s, event.eventId},
                       {u"direction"_s, event.direction},
                       {u"at"_s, dateTimeFromSeconds(event.at)},
                       {u"projectId"_s, qmlVariant(event.projectId)},
                       {u"task"_s, qmlVariant(event.task)}};
}

QVariant TimeStore::lastErrorValue() const {
    return qmlVariant(lastError_);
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

void TimeStore::restoreOpenPunch() {
    const std::optional<QByteArray> data = profileStore_.data(caches::openPunchKey);
    std::optional<caches::CachedOpenPunch> cached =
        data ? caches::decodeOpenPunch(*data) : std::nullopt;
    if (cached && cached->owner == ownerKey())
        setOpenPunch(std::move(cached->value));
}

// The queue state comes from the outbox; the cached clock-in is only written, for builds
// that read it. Punches queued by a build that kept no owner belong to the cached user,
// under whose session that build would have sent them.
void TimeStore::restoreQueueState() {
    if (const std::optional<QString> owner = ownerKey()) {
        try {
            punchQueue_.claimUnowned(*owner);
        } catch (...) {
            modelLog().failure(u"Could not claim punches queued without an owner"_s,
                               std::current_exception());
        }
    }
    refreshQueuedCount();
}

void TimeStore::persistProfile(const TimeUser& user) {
    profileStore_.set(caches::encodeProfile(user), caches::profileKey);
}

void TimeStore::persistQueueState() {
    if (queuedOpenEvent()) {
        if (const std::optional<QByteArray> data = caches::encodeQueuedOpen(*queuedOpenEvent())) {
            profileStore_.set(*data, caches::queuedOpenKey);
            return;
        }
    }
    profileStore_.removeObject(caches::queuedOpenKey);
}

// Only the signed-in user's punches are counted and shown; refused ones are counted apart
// and no longer stand for an open or closed session.
void TimeStore::refreshQueuedCount() {
    QList<wx::PendingMutation> entries;
    if (const std::optional<QString> owner = ownerKey()) {
        try {
            entries = punchQueue_.entriesOf(*owner);
        } catch (...) {
            modelLog().failure(u"Could not read the queued punches"_s, std::current_exception());
        }
    }
    std::optional<PunchEvent> last;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (entry->state == wx::PendingMutation::State::failed || !entry->payload)
            continue;
        try {
            last = wx::JSONCoding::decoder().decode<PunchEvent>(*entry->payload);
        } catch (...) {
            modelLog().failure(u"Could not read the last queued punch"_s, std::current_exception());
        }
        break;
    }
    const auto refused = std::count_if(entries.cbegin(), entries.cend(), [](const auto& entry) {
        return entry.state == wx::PendingMutation::State::failed;
    });
    setQueuedCount(entries.size() - refused);
    setRefusedCount(refused);
    setLastQueuedPunch(std::move(last));
    persistQueueState();
}

std::optional<QString> TimeStore::ownerKey() const {
    if (!user_)
        return std::nullopt;
    return user_->email.toCaseFolded();
}

TimeStore::SessionTicket::SessionTicket(TimeStore* model)
    : model_(model)
    , owner_(model->ownerKey()) {}

bool TimeStore::SessionTicket::stillCurrent() const {
    return model_ && model_->ownerKey() == owner_ && (!owner_ || model_->isReady());
}

bool TimeStore::hasDuePunches() const {
    const std::optional<QString> owner = ownerKey();
    try {
        return owner && !punchQueue_.dueIdsOf(*owner).isEmpty();
    } catch (...) {
        modelLog().failure(u"Could not read the due punches"_s, std::current_exception());
        return false;
    }
}

void TimeStore::setRetryBackoff(std::chrono::milliseconds first,
                                std::chrono::milliseconds longest) {
    retry_.setBackoff(first, longest);
}

} // namespace tallyworth
