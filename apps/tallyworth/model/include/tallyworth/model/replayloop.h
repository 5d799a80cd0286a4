#pragma once

#include "tallyworth/model/retryschedule.h"
#include "tallyworth/model/sessionkeeper.h"

#include "wexfield/core/asyncstream.h"
#include "wexfield/store/outbox.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace wx {
class DatabaseManager;
class ReplayOutcome;
class SyncEngine;
} // namespace wx

namespace tallyworth {

class PunchQueue;
class QueueView;
class ServiceLink;

// Sends the signed-in user's queued punches, and tries again while they cannot go.
// One replay at a time, one more pass when asked meanwhile, and the retry timer with its
// back-off while a pass stopped short.
class ReplayLoop : public QObject {
    Q_OBJECT

public:
    // Reads today's status; true when the service answered. Read again at the end of a
    // pass that had punches to send, before the replay counts as over, and as the one
    // exchange that tells whether a service out of reach is back.
    using ReadToday = std::function<QCoro::Task<bool>()>;

    ReplayLoop(const wx::DatabaseManager& database, const PunchQueue& queue, QueueView& view,
               SessionKeeper& session, ServiceLink& link, ReadToday readToday,
               QObject* parent = nullptr);
    ~ReplayLoop() override;

    // Entries in flight now were left by a process that ended during a replay. They are
    // waiting again: without this they would be neither counted nor ever replayed when
    // nothing else is queued. Called once the database is migrated.
    void recoverLeftInFlight();
    // Whether the signed-in user has punches still to be sent.
    bool hasDuePunches() const;

    // Start-up and sign-in with something queued, a punch queued behind others, the retry
    // timer. A replay under way takes it when its pass ends (a pass that stopped short
    // leaves it to that exchange). While the retry timer waits for a service out of reach,
    // one exchange asks first whether it is back, and only its answer starts a pass: a
    // pass reads the whole queue, and would meet the same failure.
    void request();
    // A call during a replay makes the running replay take one more pass when its pass
    // ends, unless that pass stopped short (the retry timer then takes over).
    QCoro::Task<void> run();
    // The service has just answered: whatever waits for it goes out now, timer or not.
    void serviceAnswered();

    // The retry timer's waits: first after a replay stopped short, doubling to longest,
    // each jittered; a replay that ends sets it back to first.
    void setRetryBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // Arms the retry timer unless it already waits (a punch queued because the service
    // could not be reached).
    void retryLater();
    // The next wait is the first again (a sign-out).
    void resetRetry() { retry_.reset(); }
    bool isRetryScheduled() const { return retry_.isScheduled(); }
    // A pass runs, or the one exchange that asks whether the service is back, which may
    // start one.
    bool isReplaying() const { return replaying_ || asking_; }

Q_SIGNALS:
    // The queue may have changed under a pass: its counts are read again.
    void queueChanged();
    // The service refused this many punches in the pass that just ended.
    void punchesRefused(qint64 count);

private:
    // How a pass ended: with nothing to send (or for a session that ended meanwhile),
    // with every planned punch sent or refused, or stopped short on a failure (the retry
    // timer then takes over).
    enum class PassEnd { idle, sent, stoppedShort };
    QCoro::Task<PassEnd> pass();
    QCoro::Task<void> askWhetherServiceIsBack();
    qint64 refusedCountOf(const QString& owner) const;
    void recordOutcome(const wx::ReplayOutcome& outcome);
    static QCoro::Task<void> observeOutcomes(QPointer<ReplayLoop> loop,
                                             wx::AsyncStream<wx::ReplayOutcome> outcomes,
                                             std::stop_token stop);

    wx::Outbox outbox_;
    const PunchQueue& queue_;
    QueueView& view_;
    SessionKeeper& session_;
    ServiceLink& link_;
    ReadToday readToday_;
    std::shared_ptr<wx::SyncEngine> engine_;

    bool replaying_ = false;
    bool wanted_ = false;
    // A request (a punch queued behind others) came while the current pass ran.
    bool requestedDuringPass_ = false;
    // The one exchange that asks whether the service is back is under way.
    bool asking_ = false;
    // The session whose punches the running pass sends.
    std::optional<SessionTicket> sending_;
    // How the pass's last exchange with the service ended: none while it has sent nothing,
    // a null failure when the service answered.
    std::optional<std::exception_ptr> lastExchange_;
    RetrySchedule retry_{[this] { request(); }};
    // Ends the outcome loop when the replay loop goes.
    std::stop_source stop_;
};

} // namespace tallyworth
