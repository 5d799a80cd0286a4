#include "tallyworth/model/timestore.h"
#include "modellog.h"
#include "qmlvariant.h"
#include "spacetrimming.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/model/tasklength.h"
#include "tallyworth/store/punchmigration.h"

#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/record.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/sync/reachability.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

wx::AsyncStream<wx::NetworkState> TimeStore::systemNetworkStates() {
    return wx::Reachability::states();
}

TimeStore::TimeStore(wx::DatabaseManager database, std::shared_ptr<wx::HTTPClient> client,
                     os::UserDefaults& profileStore, NetworkStates networkStates,
                     Calendar calendar, QObject* parent)
    : QObject(parent)
    , database_(std::move(database))
    , profileStore_(profileStore)
    , calendar_(std::move(calendar))
    , link_(std::move(client))
    , punchQueue_(database_)
    , replay_(database_, punchQueue_, queueView_, session_, link_, [this] { return loadToday(); })
    , desk_({link_, session_, replay_, punchQueue_, serviceClock_, profileStore_, database_,
             today_,
             [this](const ServerPunch& punch) {
                 changeToday([&](TodayState& today) { today.takePunch(punch); });
                 keepDay();
                 confirmQueuedPunches();
             },
             [this](const TodayResponse& today) { applyToday(today); }}) {
    // Every answer's Date header keeps the service's clock known, also before any punch.
    const QPointer<TimeStore> self(this);
    link_.client().observeAnswers(
        [self](const os::HTTPURLResponse& response, wx::Date sentAt, wx::Date receivedAt) {
            if (const std::optional<QString> date = response.value(u"Date"); self && date)
                self->serviceClock_.learnFromDateHeader(*date, sentAt, receivedAt);
        });
    try {
        database_.migrate(registerPunchMigration);
    } catch (...) {
        setLastError(textualDescription(std::current_exception()));
    }
    replay_.recoverLeftInFlight();
    connectParts();
    desk_.queueLeftInFlight();
    session_.restore();
    catalog_.restore();
    queueView_.restore(session_.owner());
    showKnownDay();
    refreshQueuedCount();
    // Runs for the model's whole life; it holds the model weakly and ends when it goes.
    observeNetworkStates(this, std::move(networkStates), networkStop_.get_token());
    // Punches queued in an earlier run go out as soon as the service takes them.
    if (replay_.hasDuePunches())
        QTimer::singleShot(0, &replay_, &ReplayLoop::request);
}

TimeStore::~TimeStore() {
    networkStop_.request_stop();
}

void TimeStore::connectParts() {
    connect(&link_, &ServiceLink::reachableChanged, this, &TimeStore::serviceReachableChanged);
    connect(&session_, &SessionKeeper::readyChanged, this, &TimeStore::phaseChanged);
    connect(&session_, &SessionKeeper::userChanged, this, &TimeStore::userChanged);
    // Whichever exchange met the refusal: the same end, and one sentence for it.
    connect(&session_, &SessionKeeper::ended, this, [this] {
        leaveSession();
        setLastError(failureKindText(wx::WXError::unauthorized()));
    });
    connect(&catalog_, &ProjectCatalog::projectsChanged, this, &TimeStore::projectsChanged);
    connect(&catalog_, &ProjectCatalog::selectedProjectIDChanged, this,
            &TimeStore::selectedProjectIDChanged);
    connect(&replay_, &ReplayLoop::queueChanged, this, &TimeStore::refreshQueuedCount);
    // Told once per replay, for the punches this one saw refused.
    // The English text keeps "(es)" for every count; a translation picks its plural form.
    connect(&replay_, &ReplayLoop::punchesRefused, this, [this](qint64 refused) {
        setLastError(QCoreApplication::translate(
            "TimeStore",
            "%n queued punch(es) were rejected by the server \u2014 check your timesheet.", nullptr,
            int(refused)));
    });
    connect(&desk_, &PunchDesk::queued, this,
            [this](const PunchEvent& punch, const std::optional<QString>& owner) {
                setLastError(std::nullopt);
                // Another person's punch (their session ended meanwhile) is not shown.
                if (!owner || owner != session_.owner())
                    return refreshQueuedCount();
                showQueue(queueView_.queued(*owner, punch));
                changeToday([&](TodayState& today) { today.countQueued(punch, calendar_()); });
                keepDay();
            });
    connect(&desk_, &PunchDesk::queueFailed, this, &TimeStore::setLastError);
}

// Change notification: a value equal to the current one (by its type's own equality)
// is stored silently; any other is stored and announced.
template <class T> void TimeStore::assign(T& property, T value, void (TimeStore::*changed)()) {
    const bool equal = wx::valueEqual(property, value);
    property = std::move(value);
    if (!equal)
        Q_EMIT(this->*changed)();
}

void TimeStore::setQueuedCount(qint64 count) {
    assign(queuedCount_, count, &TimeStore::queuedCountChanged);
}
void TimeStore::setRefusedCount(qint64 count) {
    assign(refusedCount_, count, &TimeStore::refusedCountChanged);
}
void TimeStore::setNetworkState(wx::NetworkState state) {
    assign(networkState_, std::move(state), &TimeStore::networkStateChanged);
}
void TimeStore::setLastError(std::optional<QString> text) {
    showError(std::move(text), false);
}
void TimeStore::setExchangeError(const std::exception_ptr& error, QString text) {
    showError(std::move(text), serviceAnswered(error) == false);
}
void TimeStore::showError(std::optional<QString> text, bool unreached) {
    const bool same = wx::valueEqual(lastError_, text) && lastErrorUnreached_ == unreached;
    lastError_ = std::move(text);
    lastErrorUnreached_ = unreached;
    if (!same)
        Q_EMIT lastErrorChanged();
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

// Changes today's state and announces what that changed of what the screens read; the
// derived values (isClockedIn, workedToday) are announced when their inputs change.
template <class Change> void TimeStore::changeToday(Change change) {
    const TodayState before = today_;
    change(today_);
    if (!wx::valueEqual(before.shownOpenPunch(), today_.shownOpenPunch()))
        Q_EMIT openPunchChanged();
    if (!wx::valueEqual(before.queuedOpenEvent(), today_.queuedOpenEvent()))
        Q_EMIT queuedOpenEventChanged();
    if (before.isClockedIn() != today_.isClockedIn())
        Q_EMIT isClockedInChanged();
    if (before.dayMinutes() != today_.dayMinutes())
        Q_EMIT dayMinutesChanged();
    if (before.sessionCount() != today_.sessionCount())
        Q_EMIT sessionsChanged();
    if (!wx::valueEqual(before.known(), today_.known()) ||
        !wx::valueEqual(before.lastQueuedPunch(), today_.lastQueuedPunch()))
        Q_EMIT workedTodayChanged();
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

// One press at a time: the busy flag is set only once the work runs, so a press taken
// before then (a double click, a held key) would start a second punch.
void TimeStore::startPunch() {
    if (pressWaiting_ || isBusy_)
        return;
    pressWaiting_ = true;
    QTimer::singleShot(0, this, [this] {
        pressWaiting_ = false;
        if (isBusy_)
            return;
        if (isClockedIn())
            clockOut();
        else
            clockIn();
    });
}

// The signed-in user's day as kept when they were last signed in; nobody's, none. Punches
// queued before any day was kept (by an older build) are counted from the queue.
void TimeStore::showKnownDay() {
    const std::optional<QString> owner = session_.owner();
    const QDate date = calendar_();
    const KnownDay kept = owner ? days_.restore(*owner, date).value_or(KnownDay{}) : KnownDay{};
    const QList<PunchEvent> uncounted =
        kept.queuedAny ? QList<PunchEvent>() : queueView_.waitingPunches(owner);
    changeToday([&](TodayState& today) {
        today.setKnown(kept, date);
        for (const PunchEvent& punch : uncounted)
            today.countQueued(punch, date);
    });
}

// Kept for its owner after every change the service or a queued punch made, under the
// date its figures belong to.
void TimeStore::keepDay() {
    if (const std::optional<QString> owner = session_.owner())
        days_.keep(*owner, today_.known(), today_.date());
}

// Only the signed-in user's punches are counted and shown; refused ones are counted apart
// and no longer stand for an open or closed session.
void TimeStore::refreshQueuedCount() {
    showQueue(queueView_.read(session_.owner()));
}

void TimeStore::showQueue(QueueView::Shown shown) {
    setQueuedCount(shown.waiting);
    setRefusedCount(shown.refused);
    changeToday([&](TodayState& today) { today.setLastQueuedPunch(std::move(shown.lastPunch)); });
}

// The service's word on the open punch takes in the punches it was sent before.
void TimeStore::confirmQueuedPunches() {
    // The queue is read only when a sent punch waits for confirmation, not at every refresh.
    if (queueView_.confirm(session_.owner(), [this] { return replay_.hasDuePunches(); }))
        refreshQueuedCount();
}

// Signing in and out.

QCoro::Task<void> TimeStore::bootstrap(std::stop_token stop) {
    const QPointer<TimeStore> self(this);
    const bool confirmed = co_await session_.check(stop);
    // The window that asked for the check is gone: its refreshes are not needed.
    if (self && confirmed && !stop.stop_requested())
        co_await refreshProjectsAndToday();
}

QCoro::Task<void> TimeStore::signIn(QString email, QString password) {
    const QPointer<TimeStore> self(this);
    setBusy(true);
    setLastError(std::nullopt);
    const wx::Completion signedIn = co_await session_.signIn(email, password);
    if (!self)
        co_return;
    if (signedIn.error) {
        setExchangeError(signedIn.error, serviceErrorText(signedIn.error));
        setBusy(false);
        co_return;
    }
    // This person's day and punches show, and the punches go out again; those of an older
    // build without an owner become theirs.
    queueView_.restore(session_.owner());
    showKnownDay();
    refreshQueuedCount();
    if (replay_.hasDuePunches())
        replay_.request();
    co_await refreshProjectsAndToday();
    if (self)
        setBusy(false);
}

// Done here when pressed: the service is told after, and its answer changes nothing.
QCoro::Task<void> TimeStore::signOut() {
    QCoro::Task<void> tellingTheService = session_.signOut();
    leaveSession();
    // The punch screen's last error is no concern of the sign-in screen.
    setLastError(std::nullopt);
    co_await std::move(tellingTheService);
}

// What the punch screen showed of the session goes with it. Their day stays kept for them,
// and the punches stay queued for their owner, out of sight of whoever signs in next.
void TimeStore::leaveSession() {
    changeToday([](TodayState& today) { today.setOpenPunch(std::nullopt); });
    queueView_.forget();
    catalog_.clear();
    refreshQueuedCount();
    replay_.resetRetry();
}

// Punching.

// The form as it is at the press is the punch, checked and sent or queued as it was: an
// edit made while the punch runs is for the next press.
QCoro::Task<void> TimeStore::clockIn() {
    const std::optional<qint64> project = selectedProjectID();
    const QString task = trimmingSpaces(task_);
    if (!project) {
        setLastError(
            QCoreApplication::translate("TimeStore", "Select a project before clocking in."));
        co_return;
    }
    if (task.isEmpty()) {
        setLastError(QCoreApplication::translate("TimeStore", "Add a task before clocking in."));
        co_return;
    }
    // The service would refuse it, online at once and queued only at the replay.
    if (taskLength(task) > longestTask) {
        setLastError(QCoreApplication::translate(
                         "TimeStore", "Shorten the task to %1 characters before clocking in.")
                         .arg(longestTask));
        co_return;
    }
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<void> punching = punch(desk_.pressClockIn({*project, task}));
    co_await std::move(punching);
}

QCoro::Task<void> TimeStore::clockOut() {
    QCoro::Task<void> punching = punch(desk_.pressClockOut());
    co_await std::move(punching);
}

QCoro::Task<void> TimeStore::punch(PunchDesk::PressedPunch pressed) {
    const QPointer<TimeStore> self(this);
    setBusy(true);
    setLastError(std::nullopt);
    const PunchDesk::Result result = co_await desk_.punch(std::move(pressed));
    if (!self)
        co_return;
    if (result.end == PunchDesk::Result::End::answered) {
        if (result.verdict)
            setLastError(*result.verdict);
        // The minutes and the sessions come from today's status, which has the last word
        // on the open punch too.
        co_await refreshToday();
        if (!self)
            co_return;
    }
    setBusy(false);
}

// Today, the projects and the network.

QCoro::Task<void> TimeStore::refreshProjects() {
    const QPointer<TimeStore> self(this);
    const SessionTicket session = session_.ticket();
    wx::Outcome<ProjectsResponse> answer = co_await link_.ask(ProjectsRequest{});
    // A list asked for under a sign-in that has ended is no one's now.
    if (!self || !session.stillTheSameSignIn())
        co_return;
    if (answer.value)
        catalog_.take(std::move(answer.value->projects));
    else
        session_.endIfRefused(session, answer.error);
}

QCoro::Task<void> TimeStore::refreshToday() {
    const QPointer<TimeStore> self(this);
    const bool answered = co_await loadToday();
    if (self && answered)
        replay_.serviceAnswered();
}

// Reads today's status into the model; true when the service answered. An answer that
// arrives after a sign-out (or for the person signed in before) is dropped unseen.
QCoro::Task<bool> TimeStore::loadToday() {
    const SessionTicket session = session_.ticket();
    wx::Outcome<TodayResponse> answer = co_await link_.ask(TodayRequest{});
    if (!session.stillCurrent())
        co_return false;
    if (answer.value) {
        applyToday(std::move(*answer.value));
        co_return true;
    }
    const std::optional<wx::WXError> error = wx::wxErrorOf(answer.error);
    if (error && error->is<wx::WXError::Offline>())
        co_return false;
    if (!session_.endIfRefused(session, answer.error))
        setExchangeError(answer.error, textualDescription(answer.error));
    co_return false;
}

// The answer holds every punch sent before it; those still to be sent count on top of it.
void TimeStore::applyToday(TodayResponse answer) {
    const QList<PunchEvent> waiting =
        replay_.hasDuePunches() ? queueView_.waitingPunches(session_.owner()) : QList<PunchEvent>();
    const QDate date = calendar_();
    changeToday([&](TodayState& today) {
        today.takeAnswer(answer.punch, answer.dayMinutes, answer.sessions, date);
        for (const PunchEvent& each : waiting)
            today.countQueued(each, date);
    });
    keepDay();
    confirmQueuedPunches();
}

QCoro::Task<void> TimeStore::refreshProjectsAndToday() {
    const QPointer<TimeStore> self(this);
    co_await refreshProjects();
    if (self)
        co_await refreshToday();
}

QCoro::Task<void> TimeStore::replayQueue() {
    co_await replay_.run();
}

QCoro::Task<void> TimeStore::followNetworkState(wx::NetworkState state) {
    const bool cameOnline = !networkState_.isOnline() && state.isOnline();
    setNetworkState(std::move(state));
    if (!cameOnline || !isReady())
        co_return;
    const QPointer<TimeStore> self(this);
    co_await replay_.run();
    if (self && isReady())
        co_await refreshProjectsAndToday();
}

QCoro::Task<void> TimeStore::observeNetworkStates(QPointer<TimeStore> model,
                                                  NetworkStates networkStates,
                                                  std::stop_token stop) {
    wx::AsyncStream<wx::NetworkState> states = networkStates();
    while (true) {
        // One state at a time: the next is taken only when the follow-up has ended.
        std::optional<wx::NetworkState> state = co_await states.next(stop);
        if (!state || !model)
            co_return;
        co_await model->followNetworkState(std::move(*state));
    }
}

} // namespace tallyworth
