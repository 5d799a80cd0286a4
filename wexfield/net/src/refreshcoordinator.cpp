#include "wexfield/net/refreshcoordinator.h"

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace wx {

// One refresh and everyone waiting for it. Callers are resumed in the order in which
// they started waiting, so the one that started the run comes first.
class RefreshCoordinator::Run {
public:
    void finish(std::exception_ptr error) {
        finished_ = true;
        error_ = std::move(error);
        // A resumed caller may start waiting on another run meanwhile: take the list first.
        for (auto waiter : std::exchange(waiters_, {}))
            waiter.resume();
    }

    class Outcome {
    public:
        explicit Outcome(Run& run)
            : run_(run) {}
        bool await_ready() const noexcept { return run_.finished_; }
        void await_suspend(std::coroutine_handle<> caller) { run_.waiters_.push_back(caller); }
        void await_resume() const {
            if (run_.error_)
                std::rethrow_exception(run_.error_);
        }

    private:
        Run& run_;
    };

    Outcome outcome() { return Outcome(*this); }

private:
    bool finished_ = false;
    std::exception_ptr error_;
    std::vector<std::coroutine_handle<>> waiters_;
};

// Runs detached from every caller; the run's state outlives the coordinator if need be.
QCoro::Task<void> RefreshCoordinator::perform(Refresh refresh, std::shared_ptr<Run> run) {
    std::exception_ptr error;
    try {
        co_await refresh();
    } catch (...) {
        error = std::current_exception();
    }
    run->finish(std::move(error));
}

RefreshCoordinator::RefreshCoordinator(Refresh refresh)
    : refresh_(std::move(refresh)) {}

RefreshCoordinator::~RefreshCoordinator() = default;

QCoro::Task<void> RefreshCoordinator::refreshSession() {
    if (auto running = state_->inFlight) {
        co_await running->outcome();
        co_return;
    }
    auto run = std::make_shared<Run>();
    state_->inFlight = run;
    // The starter clears the run when its wait ends, whether the refresh succeeded or failed.
    // It resumes after the wait, when the coordinator may be gone: it holds only the state,
    // and that weakly.
    struct ClearWhenDone {
        std::weak_ptr<State> state;
        std::shared_ptr<Run> run;
        ~ClearWhenDone() {
            if (auto alive = state.lock(); alive && alive->inFlight == run)
                alive->inFlight.reset();
        }
    } clear{state_, run};
    perform(refresh_, run);
    co_await run->outcome();
}

} // namespace wx
