#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/api/timeresponses.h"
#include "tallyworth/model/projectcatalog.h"
#include "tallyworth/model/projectlistmodel.h"
#include "tallyworth/model/punchqueue.h"
#include "tallyworth/model/recordvalues.h"
#include "tallyworth/model/retryschedule.h"
#include "tallyworth/model/serviceclock.h"
#include "tallyworth/model/todaystate.h"

#include "wexfield/core/asyncstream.h"
#include "wexfield/core/date.h"
#include "wexfield/domain/punch.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/store/outbox.h"
#include "wexfield/sync/networkstate.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace os {
class UserDefaults;
}

namespace wx {
class HTTPClient;
class ReplayOutcome;
class SyncEngine;
} // namespace wx

namespace tallyworth {

// The app's one model: everything the screens show, and the operations they call. It
// lives on the main thread; its asynchronous operations suspend only while they await
// the HTTP client, the sync engine or one another.
//
// Each observable property has a change signal that fires only when the value really
// changes (texts by canonical equivalence, records field by field).
//
// QML reads the model through the properties below and calls the start* operations,
// which start the work on the next turn of the event loop and return at once; the
// outcome shows only through the properties. Absent optional values read as undefined.
//   phase              Phase (signedOut, ready); isReady is phase == ready
//   user               a timeUser value (TimeUserValue): valid, email, name, org, role,
//                      isManager; valid is false when there is no user
//   projects           the ProjectListModel: roles id, projectCode, name and status, in
//                      the service's order; a picker takes textRole "name" and valueRole "id"
//   selectedProjectID  read-write: a project id, or undefined for none
//   task               read-write: the task text as typed
//   openPunch          a serverPunch value (ServerPunchValue): valid, id, workDate,
//                      clockIn, clockOut, breakMinutes, totalMinutes, status, projectId,
//                      task; clockIn and clockOut are Date values; valid is false when
//                      there is no open punch. The last one the service told of, kept
//                      across restarts until today's status says otherwise
//   queuedOpenEvent    undefined, or {eventId, direction, at, projectId, task}; at is a Date:
//                      the signed-in user's last punch still to be sent, when a clock-in
//   isClockedIn        that user's last punch still to be sent is a clock-in; without
//                      one, the service's open punch exists
//   queuedCount        that user's queued punches still to be sent
//   refusedCount       that user's queued punches the service refused; they stay in the
//                      outbox with its reason and are never sent again
//   dayMinutes, sessions   whole numbers
//   isOnline           the latest network state is online
//   serviceReachable   false when the last exchange with the service did not reach it (no
//                      connection, a time-out, an answer that is not the service's), true
//                      after any exchange it answered, refusals included, and at start
//   lastError          undefined, or the error text (possibly empty)
//   isBusy             a sign-in or punch is running
//   workedToday(now)   seconds worked today at the Date now; workedTodayChanged announces
//                      a change of its inputs (the open punch, the queued clock-in, the
//                      booked minutes), so a clock redraws at once and not at its next tick
class TimeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY phaseChanged)
    Q_PROPERTY(tallyworth::TimeUserValue user READ userValue NOTIFY userChanged)
    Q_PROPERTY(tallyworth::ProjectListModel* projects READ projectListModel NOTIFY projectsChanged)
    Q_PROPERTY(QVariant selectedProjectID READ selectedProjectIDValue WRITE
                   setSelectedProjectIDValue NOTIFY selectedProjectIDChanged)
    Q_PROPERTY(QString task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(tallyworth::ServerPunchValue openPunch READ openPunchValue NOTIFY openPunchChanged)
    Q_PROPERTY(QVariant queuedOpenEvent READ queuedOpenEventValue NOTIFY queuedOpenEventChanged)
    Q_PROPERTY(bool isClockedIn READ isClockedIn NOTIFY isClockedInChanged)
    Q_PROPERTY(qint64 queuedCount READ queuedCount NOTIFY queuedCountChanged)
    Q_PROPERTY(qint64 refusedCount READ refusedCount NOTIFY refusedCountChanged)
    Q_PROPERTY(qint64 dayMinutes READ dayMinutes NOTIFY dayMinutesChanged)
    Q_PROPERTY(qint64 sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY networkStateChanged)
    Q_PROPERTY(bool serviceReachable READ serviceReachable NOTIFY serviceReachableChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)

public:
    enum class Phase { signedOut, ready };
    Q_ENUM(Phase)

    // Makes the stream of network states that the model follows for its whole life.
    using NetworkStates = std::function<wx::AsyncStream<wx::NetworkState>()>;
    static wx::AsyncStream<wx::NetworkState> systemNetworkStates();

    // The model of the running app: the database "tallyworth.sqlite" in the "Tallyworth"
    // folder of the XDG data location (in memory, with an error text, when that fails),
    // the given client (the default one when none) and the application's own
    // user-defaults store.
    static std::unique_ptr<TimeStore> live(std::shared_ptr<wx::HTTPClient> client = nullptr);

    // Without a client the default one is built from the compiled-in settings.
    TimeStore(wx::DatabaseManager database, std::shared_ptr<wx::HTTPClient> client,
              os::UserDefaults& profileStore, NetworkStates networkStates = &systemNetworkStates,
              QObject* parent = nullptr);
    ~TimeStore() override;

    // Observable state.
    Phase phase() const { return phase_; }
    bool isReady() const { return phase_ == Phase::ready; }
    const std::optional<TimeUser>& user() const { return user_; }
    const QList<TimeProject>& projects() const { return catalog_.projects(); }
    // The same projects as a list model, for views.
    ProjectListModel* projectListModel() { return catalog_.listModel(); }
    const std::optional<ServerPunch>& openPunch() const { return today_.openPunch(); }
    const std::optional<PunchEvent>& queuedOpenEvent() const { return today_.queuedOpenEvent(); }
    qint64 queuedCount() const { return queuedCount_; }
    qint64 refusedCount() const { return refusedCount_; }
    // The service's clock as the model reckons it; queued punches are stamped with it.
    const ServiceClock& serviceClock() const { return serviceClock_; }
    qint64 dayMinutes() const { return today_.dayMinutes(); }
    qint64 sessions() const { return today_.sessionCount(); }
    const wx::NetworkState& networkState() const { return networkState_; }
    bool isOnline() const;
    bool serviceReachable() const { return serviceReachable_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<qint64>& selectedProjectID() const { return catalog_.selectedProjectID(); }
    const QString& task() const { return task_; }

    // Written by the punch screen's picker and task field.
    void setSelectedProjectID(std::optional<qint64> id);
    void setTask(const QString& task);

    // The last punch still to be sent decides; without one, the service's open punch.
    bool isClockedIn() const { return today_.isClockedIn(); }
    // Today's booked minutes plus the running part of the open or queued session.
    double workedToday(wx::Date now) const { return today_.workedToday(now); }
    Q_INVOKABLE double workedToday(const QDateTime& now) const;

    // Operations; none of them throws: failures end in lastError, the phase or the queue.
    // A stop ends the check's request early (the cached user stays) and skips its refreshes.
    QCoro::Task<void> bootstrap(std::stop_token stop = {});
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> signOut();
    QCoro::Task<void> clockIn();
    QCoro::Task<void> clockOut();
    QCoro::Task<void> refreshProjects();
    QCoro::Task<void> refreshToday();
    // Sends the signed-in user's queued punches; a call during a replay makes the running
    // replay take one more pass instead. Every trigger goes through it: start-up and
    // sign-in with something queued, any successful exchange with the service, the
    // network coming back, and the retry timer while a replay stopped short.
    QCoro::Task<void> replayQueue();

    // The retry timer's waits: first after a replay stopped short, doubling to longest,
    // each jittered; a replay that ends sets it back to first.
    void setRetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    bool isRetryScheduled() const { return retry_.isScheduled(); }
    bool isReplaying() const { return replaying_; }

    // For the screens: each starts its operation on the next turn of the event loop.
    Q_INVOKABLE void startBootstrap();
    Q_INVOKABLE void startSignIn(const QString& email, const QString& password);
    Q_INVOKABLE void startSignOut();
    // Clocks out when the model counts the user as clocked in when the work starts,
    // else clocks in.
    Q_INVOKABLE void startPunch();

    // Sets the error text; used by live() for the disk-store failure.
    void setLastError(std::optional<QString> text);

Q_SIGNALS:
    void phaseChanged();
    void userChanged();
    void projectsChanged();
    void selectedProjectIDChanged();
    void taskChanged();
    void openPunchChanged();
    void queuedOpenEventChanged();
    void isClockedInChanged();
    void queuedCountChanged();
    void refusedCountChanged();
    void dayMinutesChanged();
    void sessionsChanged();
    void networkStateChanged();
    void serviceReachableChanged();
    void lastErrorChanged();
    void isBusyChanged();
    void workedTodayChanged();

private:
    template <class T> void assign(T& property, T value, void (TimeStore::*changed)());
    void setPhase(Phase phase);
    void setUser(std::optional<TimeUser> user);
    void setOpenPunch(std::optional<ServerPunch> punch);
    void setLastQueuedPunch(std::optional<PunchEvent> event);
    void setQueuedCount(qint64 count);
    void setRefusedCount(qint64 count);
    void setDayMinutes(qint64 minutes);
    void setSessionCount(qint64 count);
    void setNetworkState(wx::NetworkState state);
    void setBusy(bool busy);

    TimeUserValue userValue() const { return TimeUserValue(user_); }
    QVariant selectedProjectIDValue() const;
    void setSelectedProjectIDValue(const QVariant& id);
    ServerPunchValue openPunchValue() const { return ServerPunchValue(today_.openPunch()); }
    QVariant queuedOpenEventValue() const;
    QVariant lastErrorValue() const;

    void restoreProfile();
    void restoreQueueState();
    void restoreOpenPunch();
    void persistProfile(const TimeUser& user);
    void persistQueueState();
    void refreshQueuedCount();
    // The signed-in user as the owner of queued punches: the e-mail, case-folded.
    std::optional<QString> ownerKey() const;

    // Who was signed in when an operation began. After an await, stillCurrent() tells
    // whether the model is still there and the same person (or no one) is signed in, so
    // that an answer for an ended session changes nothing.
    class SessionTicket {
    public:
        bool stillCurrent() const;
        const std::optional<QString>& owner() const { return owner_; }

    private:
        friend class TimeStore;
        explicit SessionTicket(TimeStore* model);
        QPointer<TimeStore> model_;
        std::optional<QString> owner_;
    };
    SessionTicket sessionTicket() { return SessionTicket(this); }
    bool hasDuePunches() const;

    // A punch as it was asked for: what, its event id, and when on the service's clock.
    struct PressedPunch {
        wx::Punch::Direction direction;
        QString eventId;
        double at = 0;
    };
    PressedPunch press(wx::Punch::Direction direction) const;
    template <class Request> QCoro::Task<void> performPunch(Request request, PressedPunch pressed);
    QCoro::Task<void> settleUnanswered(PressedPunch pressed, SessionTicket session,
                                       std::optional<ServerPunch> openBefore);
    void learnServiceTime(const ServerPunch& punch, wx::Punch::Direction direction,
                          wx::Date sentAt);
    void recordPunchLocally(const ServerPunch& punch, wx::Punch::Direction direction);
    PunchEvent eventOf(const PressedPunch& pressed) const;
    void notePunchInFlight(const PunchEvent& event, const std::optional<QString>& owner);
    void queuePunchLeftInFlight();
    void queueOffline(const PressedPunch& pressed, const std::optional<QString>& owner);
    // Throws when the outbox cannot take it.
    void enqueue(const PunchEvent& event, const std::optional<QString>& owner) const;
    void deleteServiceCookies();

    QCoro::Task<bool> loadToday();
    void applyToday(TodayResponse today);
    void noteServiceReached();
    // Every exchange's end goes through here: error is none when the service answered.
    void noteExchange(const std::exception_ptr& error);
    void requestReplay();
    // Whether the pass stopped short on a failure (the retry timer then takes over).
    QCoro::Task<bool> replayPass();
    void recordOutcome(const wx::ReplayOutcome& outcome);
    QCoro::Task<void> refreshProjectsAndToday();
    QCoro::Task<void> followNetworkState(wx::NetworkState state);
    static QCoro::Task<void> observeReachability(QPointer<TimeStore> model,
                                                 NetworkStates networkStates, std::stop_token stop);
    static QCoro::Task<void> observeReplayOutcomes(QPointer<TimeStore> model,
                                                   wx::AsyncStream<wx::ReplayOutcome> outcomes,
                                                   std::stop_token stop);

    wx::DatabaseManager database_;
    std::shared_ptr<wx::HTTPClient> client_;
    os::UserDefaults& profileStore_;
    ServiceClock serviceClock_{profileStore_};
    ProjectCatalog catalog_{profileStore_};
    wx::Outbox outbox_;
    PunchQueue punchQueue_;
    std::shared_ptr<wx::SyncEngine> syncEngine_;

    Phase phase_ = Phase::signedOut;
    std::optional<TimeUser> user_;
    TodayState today_;
    qint64 queuedCount_ = 0;
    qint64 refusedCount_ = 0;
    wx::NetworkState networkState_ = wx::NetworkState::online(false, false);
    bool serviceReachable_ = true;
    std::optional<QString> lastError_;
    bool isBusy_ = false;
    QString task_;

    // The replay loop: running, asked for one more pass, and the session whose punches it
    // sends.
    bool replaying_ = false;
    bool replayWanted_ = false;
    std::optional<SessionTicket> replaySession_;
    RetrySchedule retry_{[this] { requestReplay(); }};

    // Ends the reachability and outcome loops when the model goes.
    std::stop_source reachabilityStop_;
};

} // namespace tallyworth
