/*
 * Tests that RefreshCoordinator runs one refresh for the callers that arrive while it is in
 * progress and hands each of them that run's outcome. ScriptedRefresh supplies the operation: each
 * run counts itself and then waits for the test to yield an ending into its stream, so the test
 * decides when runs end. Callers are started through call, whose task nobody keeps, and they
 * report through Outcome records that the test polls.
 */
#include "wexfield/core/asyncstream.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/net/refreshcoordinator.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using wx::RefreshCoordinator;
using wx::WXError;

namespace {

// A refresh that counts its runs and ends when the test says so: with success
// (no error) or with the given error.
class ScriptedRefresh {
public:
    // Counts started runs; it is incremented before the run waits for its ending.
    int runs = 0;

    RefreshCoordinator::Refresh operation() {
        // run receives this as a parameter, so the coroutine frame holds the pointer itself
        // instead of reading a closure that may be gone while it is suspended.
        return [this] { return run(this); };
    }
    // Endings queue in the stream, so one yielded before a run starts is taken by the next run
    // that waits.
    void succeed() { endings_.yield(std::nullopt); }
    void fail(WXError error) { endings_.yield(std::move(error)); }

private:
    static QCoro::Task<void> run(ScriptedRefresh* self) {
        ++self->runs;
        // A no-error ending and an absent item both end the run normally; only a held WXError is
        // thrown.
        const auto ending = co_await self->stream_.next();
        if (ending && *ending)
            throw **ending;
    }

    using Ending = std::optional<WXError>;
    // pair_ is declared before the two references, so it is built before they are bound to its
    // halves.
    std::pair<wx::AsyncStream<Ending>, wx::AsyncStream<Ending>::Continuation> pair_ =
        wx::AsyncStream<Ending>::makeStream();
    wx::AsyncStream<Ending>& stream_ = pair_.first;
    wx::AsyncStream<Ending>::Continuation& endings_ = pair_.second;
};

// What one caller got.
struct Outcome {
    bool done = false;
    std::optional<WXError> error;
};

// A caller whose task nobody holds: it records its outcome when its wait ends.
QCoro::Task<void> call(RefreshCoordinator* coordinator, Outcome* outcome) {
    // outcome must outlive this task, which the test never awaits and which writes through the
    // pointer when its wait ends.
    try {
        co_await coordinator->refreshSession();
    } catch (const WXError& e) {
        outcome->error = e;
    }
    outcome->done = true;
}

bool allDone(const std::vector<Outcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done; });
}

} // namespace

TEST(RefreshCoordinator, ConcurrentCallersShareOneRunAndItsOutcome) {
    for (const std::optional<WXError>& ending :
         {std::optional<WXError>(), std::optional(WXError::unauthorized())}) {
        SCOPED_TRACE(ending ? "failing run" : "successful run");
        ScriptedRefresh refresh;
        RefreshCoordinator coordinator(refresh.operation());
        std::vector<Outcome> outcomes(3);
        // The first call starts the run and the other two join it, so there is one run and no
        // caller is done before the ending.
        for (auto& outcome : outcomes)
            call(&coordinator, &outcome);
        EXPECT_EQ(refresh.runs, 1);
        EXPECT_FALSE(outcomes[0].done || outcomes[1].done || outcomes[2].done);

        ending ? refresh.fail(*ending) : refresh.succeed();
        ASSERT_TRUE(wxtest::waitUntil([&] { return allDone(outcomes); }));
        EXPECT_EQ(refresh.runs, 1);
        for (const auto& outcome : outcomes)
            EXPECT_EQ(outcome.error, ending);
    }
}

TEST(RefreshCoordinator, TheErrorReachesTheCallerUnchanged) {
    RefreshCoordinator coordinator([]() -> QCoro::Task<void> {
        // A refresh failure that is not a WXError reaches the caller with its own type and
        // message.
        throw std::runtime_error("refresh service down");
        co_return;
    });
    try {
        wxtest::run(coordinator.refreshSession());
        FAIL() << "the refresh error was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "refresh service down");
    }
}

TEST(RefreshCoordinator, ACallAfterAnEndedRunStartsANewOne) {
    ScriptedRefresh refresh;
    RefreshCoordinator coordinator(refresh.operation());

    // The ending is yielded before the call, so the run takes it at once.
    refresh.fail(WXError::offline());
    EXPECT_THROW(wxtest::run(coordinator.refreshSession()), WXError);
    EXPECT_EQ(refresh.runs, 1);

    refresh.succeed();
    EXPECT_NO_THROW(wxtest::run(coordinator.refreshSession()));
    EXPECT_EQ(refresh.runs, 2);

    refresh.succeed();
    EXPECT_NO_THROW(wxtest::run(coordinator.refreshSession()));
    EXPECT_EQ(refresh.runs, 3);
}

TEST(RefreshCoordinator, ARefreshThatEndsAtOnceRunsOncePerCall) {
    int runs = 0;
    // A refresh that completes before anyone could join leaves no run behind, so each of the three
    // calls runs it again.
    RefreshCoordinator coordinator([&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    for (int i = 0; i < 3; ++i)
        wxtest::run(coordinator.refreshSession());
    EXPECT_EQ(runs, 3);
}

TEST(RefreshCoordinator, CallersThatStopWaitingDoNotStopTheRun) {
    ScriptedRefresh refresh;
    RefreshCoordinator coordinator(refresh.operation());
    Outcome starter, joiner, stayer;
    {
        // The starter's and a joiner's tasks are dropped while they wait.
        auto starterTask = coordinator.refreshSession();
        call(&coordinator, &joiner);
    }
    // stayer joins the run begun by the abandoned starter; joiner, whose task was never held,
    // still gets that run's failure.
    call(&coordinator, &stayer);
    EXPECT_EQ(refresh.runs, 1);

    refresh.fail(WXError::unauthorized());
    ASSERT_TRUE(wxtest::waitUntil([&] { return joiner.done && stayer.done; }));
    EXPECT_EQ(joiner.error, WXError::unauthorized());
    EXPECT_EQ(stayer.error, WXError::unauthorized());

    // The abandoned starter still ended its run: the next call refreshes again.
    Outcome next;
    call(&coordinator, &next);
    EXPECT_EQ(refresh.runs, 2);
    refresh.succeed();
    ASSERT_TRUE(wxtest::waitUntil([&] { return next.done; }));
    EXPECT_EQ(next.error, std::nullopt);
}

TEST(RefreshCoordinator, ACallerResumedByAnEndedRunCanStartTheNextRun) {
    ScriptedRefresh refresh;
    RefreshCoordinator coordinator(refresh.operation());
    Outcome first, again;
    // first waits on run 1 and, once resumed, calls again. Run 1's success resumes first and
    // joiner, and the second call starts run 2 because run 1 has already ended, so again stays
    // pending until the second success.
    auto chained = [](RefreshCoordinator* c, Outcome* first, Outcome* again) -> QCoro::Task<void> {
        co_await call(c, first);
        co_await call(c, again);
    };
    chained(&coordinator, &first, &again);
    Outcome joiner;
    call(&coordinator, &joiner);

    refresh.succeed();
    ASSERT_TRUE(wxtest::waitUntil([&] { return first.done && joiner.done; }));
    EXPECT_EQ(refresh.runs, 2);
    EXPECT_FALSE(again.done);
    refresh.succeed();
    ASSERT_TRUE(wxtest::waitUntil([&] { return again.done; }));
    EXPECT_EQ(refresh.runs, 2);
}

TEST(RefreshCoordinator, CallersOfADestroyedCoordinatorStillGetTheRunsOutcome) {
    for (const std::optional<WXError>& ending :
         {std::optional<WXError>(), std::optional(WXError::offline())}) {
        SCOPED_TRACE(ending ? "failing run" : "successful run");
        ScriptedRefresh refresh;
        auto coordinator = std::make_unique<RefreshCoordinator>(refresh.operation());
        Outcome starter, joiner;
        call(coordinator.get(), &starter);
        call(coordinator.get(), &joiner);
        // The coordinator is destroyed while its run waits; both callers must still receive that
        // run's success or error.
        coordinator.reset();

        ending ? refresh.fail(*ending) : refresh.succeed();
        ASSERT_TRUE(wxtest::waitUntil([&] { return starter.done && joiner.done; }));
        EXPECT_EQ(refresh.runs, 1);
        EXPECT_EQ(starter.error, ending);
        EXPECT_EQ(joiner.error, ending);
    }
}
