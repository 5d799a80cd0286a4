#pragma once

#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/api/timeresponses.h"
#include "tallyworth/model/daykeeper.h"
#include "tallyworth/model/projectcatalog.h"
#include "tallyworth/model/projectlistmodel.h"
#include "tallyworth/model/punchdesk.h"
#include "tallyworth/model/punchqueue.h"
#include "tallyworth/model/queueview.h"
#include "tallyworth/model/recordvalues.h"
#include "tallyworth/model/replayloop.h"
#include "tallyworth/model/serviceclock.h"
#include "tallyworth/model/servicelink.h"
#include "tallyworth/model/sessionkeeper.h"
#include "tallyworth/model/todaystate.h"

#include "wexfield/core/asyncstream.h"
#include "wexfield/core/date.h"
#include "wexfield/domain/punch.h"
#include "wexfield/store/databasemanager.h"
#include "wexfield/sync/networkstate.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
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
} // namespace wx

namespace tallyworth {

// The app's one model as the screens see it: everything they show, and the operations
// they call, over parts that each do one job (who is signed in, today's state, the
// projects, performing a punch, replaying the queue). It lives on the main thread; its
// asynchronous operations suspend only while they await the service, the sync engine or
// one another.
//
// Each observable property has a change signal that fires only when the value really
// changes (texts by canonical equivalence, records field by field).
//
// QML reads the model through the properties below and calls the start* operations,
// which start the work on the next turn of the event loop and return at once; the
// outcome shows only through the properties. Absent optional values read as undefined.
//   phase              Phase (signedOut, ready); isReady is phase == ready. The service's
//                      refusal of the session on any exchange returns it to signedOut,
//                      and lastError says the session expired and to sign in again
//   user               a timeUser value (TimeUserValue): valid, email, name, org, role,
//                      isManager; valid is false when there is no user
//   projects           the ProjectListModel: roles id, projectCode, name and status, in
//                      the service's order; a picker takes textRole "name" and valueRole "id"
//   selectedProjectID  read-write: a project id, or undefined for none
//   task               read-write: the task text as typed
//   openPunch          a serverPunch value (ServerPunchValue): valid, id, workDate,
//                      clockIn, clockOut, breakMinutes, totalMinutes, status, projectId,
//                      task; clockIn and clockOut are Date values; valid is false when
//                      there is no open session. The open session as shown: the one the
//                      service last told of, unless the user's punches not yet confirmed
//                      closed it or opened another (then that clock-in, with id 0 and no
//                      work date); kept for its owner across restarts until today's
//                      status says otherwise
//   queuedOpenEvent    undefined, or {eventId, direction, at, projectId, task}; at is a Date:
//                      the signed-in user's last queued punch, when a clock-in, until the
//                      service confirms it: still to be sent, or sent and not yet seen
//                      in today's status or a punch's answer (also across a restart)
//   isClockedIn        that user's last queued punch not yet confirmed is a clock-in;
//                      without one, the service's open punch exists
//   queuedCount        that user's queued punches still to be sent
//   refusedCount       that user's queued punches the service refused; they stay in the
//                      outbox with its reason and are never sent again
//   dayMinutes, sessions   whole numbers: the service's booked minutes; its sessions and
//                      those the punches queued since its last answer opened. Kept for
//                      their owner across restarts with the open session; on a later date
//                      (a restart, or a punch queued before the service's answer) the day
//                      starts at none, and only the open session carries over
//   isOnline           the latest network state is online
//   serviceReachable   false when the last exchange with the service did not reach it (no
//                      connection, a time-out, an answer that is not the service's), true
//                      after any exchange it answered, refusals included, and at start
//   lastError          undefined, or the error text (possibly empty)
//   lastErrorUnreached the error is that of an exchange that did not reach the service
//                      (as serviceReachable judges it), which a screen words as such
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
    Q_PROPERTY(bool lastErrorUnreached READ lastErrorUnreached NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)

public:
    enum class Phase { signedOut, ready };
    Q_ENUM(Phase)

    // Makes the stream of network states that the model follows for its whole life.
    using NetworkStates = std::function<wx::AsyncStream<wx::NetworkState>()>;
    static wx::AsyncStream<wx::NetworkState> systemNetworkStates();
    // Today's date where the device is: what day the figures of a punch or an answer
    // belong to.
    using Calendar = std::function<QDate()>;

    TimeStore(wx::DatabaseManager database, std::shared_ptr<wx::HTTPClient> client,
              os::UserDefaults& profileStore, NetworkStates networkStates = &systemNetworkStates,
              Calendar calendar = &QDate::currentDate, QObject* parent = nullptr);
    ~TimeStore() override;

    // Observable state.
    Phase phase() const { return isReady() ? Phase::ready : Phase::signedOut; }
    bool isReady() const { return session_.isReady(); }
    const std::optional<TimeUser>& user() const { return session_.user(); }
    const QList<TimeProject>& projects() const { return catalog_.projects(); }
    // The same projects as a list model, for views.
    ProjectListModel* projectListModel() { return catalog_.listModel(); }
    std::optional<ServerPunch> openPunch() const { return today_.shownOpenPunch(); }
    const std::optional<PunchEvent>& queuedOpenEvent() const { return today_.queuedOpenEvent(); }
    qint64 queuedCount() const { return queuedCount_; }
    qint64 refusedCount() const { return refusedCount_; }
    // The service's clock as the model reckons it; queued punches are stamped with it.
    const ServiceClock& serviceClock() const { return serviceClock_; }
    qint64 dayMinutes() const { return today_.dayMinutes(); }
    qint64 sessions() const { return today_.sessionCount(); }
    const wx::NetworkState& networkState() const { return networkState_; }
    bool isOnline() const;
    bool serviceReachable() const { return link_.reachable(); }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool lastErrorUnreached() const { return lastErrorUnreached_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<qint64>& selectedProjectID() const { return catalog_.selectedProjectID(); }
    const QString& task() const { return task_; }

    // Written by the punch screen's picker and task field.
    void setSelectedProjectID(std::optional<qint64> id);
    void setTask(const QString& task);

    // The last punch still to be sent decides; without one, the service's open punch.
    bool isClockedIn() const { return today_.isClockedIn(); }
    // Today's booked minutes, the sessions queued punches closed, and the running part of
    // the open session.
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
    void setRetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
        replay_.setRetryBackoff(first, longest);
    }
    bool isRetryScheduled() const { return replay_.isRetryScheduled(); }
    bool isReplaying() const { return replay_.isReplaying(); }

    // For the screens: each starts its operation on the next turn of the event loop.
    Q_INVOKABLE void startBootstrap();
    Q_INVOKABLE void startSignIn(const QString& email, const QString& password);
    Q_INVOKABLE void startSignOut();
    // Clocks out when the model counts the user as clocked in when the work starts,
    // else clocks in. Ignored while a sign-in or punch runs or a press waits to start.
    Q_INVOKABLE void startPunch();

    // Sets the error text; used at start-up for the disk-store failure.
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
    template <class Change> void changeToday(Change change);
    void setQueuedCount(qint64 count);
    void setRefusedCount(qint64 count);
    void setNetworkState(wx::NetworkState state);
    void setBusy(bool busy);
    // The error of an exchange, marked when it did not reach the service.
    void setExchangeError(const std::exception_ptr& error, QString text);
    void showError(std::optional<QString> text, bool unreached);

    TimeUserValue userValue() const { return TimeUserValue(user()); }
    QVariant selectedProjectIDValue() const;
    void setSelectedProjectIDValue(const QVariant& id);
    ServerPunchValue openPunchValue() const { return ServerPunchValue(openPunch()); }
    QVariant queuedOpenEventValue() const;
    QVariant lastErrorValue() const;

    void connectParts();
    void leaveSession();
    void showKnownDay();
    void keepDay();
    void refreshQueuedCount();
    void showQueue(QueueView::Shown shown);
    void confirmQueuedPunches();

    QCoro::Task<void> punch(PunchDesk::PressedPunch pressed);
    QCoro::Task<bool> loadToday();
    void applyToday(TodayResponse today);
    QCoro::Task<void> refreshProjectsAndToday();
    QCoro::Task<void> followNetworkState(wx::NetworkState state);
    static QCoro::Task<void> observeNetworkStates(QPointer<TimeStore> model,
                                                  NetworkStates networkStates,
                                                  std::stop_token stop);

    wx::DatabaseManager database_;
    os::UserDefaults& profileStore_;
    Calendar calendar_;
    ServiceLink link_;
    ServiceClock serviceClock_{profileStore_};
    SessionKeeper session_{link_, profileStore_};
    ProjectCatalog catalog_{profileStore_};
    TodayState today_;
    DayKeeper days_{profileStore_};
    PunchQueue punchQueue_;
    QueueView queueView_{punchQueue_, profileStore_};
    ReplayLoop replay_;
    PunchDesk desk_;

    qint64 queuedCount_ = 0;
    qint64 refusedCount_ = 0;
    wx::NetworkState networkState_ = wx::NetworkState::online(false, false);
    std::optional<QString> lastError_;
    bool lastErrorUnreached_ = false;
    bool isBusy_ = false;
    // A press taken and not yet started.
    bool pressWaiting_ = false;
    QString task_;

    // Ends the network-state loop when the model goes.
    std::stop_source networkStop_;
};

} // namespace tallyworth
