#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace wx {

// Runs a caller-supplied refresh at most once at a time. Whoever asks while a refresh
// runs waits for that same run and gets its outcome; whoever asks after it ended starts
// a new one. Nothing is remembered of earlier runs.
//
// The run belongs to no caller: a caller that stops waiting for its task neither
// cancels the run nor changes what the other callers get. The coordinator may be
// destroyed while a run goes on: its callers still get the run's outcome.
class RefreshCoordinator {
public:
    using Refresh = std::function<QCoro::Task<void>()>;

    explicit RefreshCoordinator(Refresh refresh);
    ~RefreshCoordinator();
    RefreshCoordinator(const RefreshCoordinator&) = delete;
    RefreshCoordinator& operator=(const RefreshCoordinator&) = delete;

    // Returns when the refresh has succeeded; throws its error, unchanged, when it failed.
    // Every caller of one run gets the same outcome.
    QCoro::Task<void> refreshSession();

private:
    class Run;
    // What a waiting starter clears; it outlives the coordinator when a run does.
    struct State {
        std::shared_ptr<Run> inFlight;
    };
    static QCoro::Task<void> perform(Refresh refresh, std::shared_ptr<Run> run);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    Refresh refresh_;
};

} // namespace wx
