#include "wexfield/core/cancellation.h"
#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

using namespace std::chrono_literals;

TEST(Cancellation, CheckThrowsOnlyAfterAStopRequest) {
    std::stop_source source;
    EXPECT_NO_THROW(wx::checkCancellation(source.get_token()));
    source.request_stop();
    EXPECT_THROW(wx::checkCancellation(source.get_token()), wx::CancellationError);
    EXPECT_NO_THROW(wx::checkCancellation(std::stop_token{}));
}

TEST(CancellableSleep, SleepsForTheDuration) {
    QElapsedTimer clock;
    clock.start();
    wxtest::run(wx::cancellableSleep(30ms, {}));
    EXPECT_GE(clock.elapsed(), 29);
}

TEST(CancellableSleep, AStopFromAnotherThreadWakesItEarlyWithCancellationError) {
    std::stop_source source;
    bool cancelled = false, done = false;
    auto sleeper = [&]() -> QCoro::Task<void> {
        try {
            co_await wx::cancellableSleep(1h, source.get_token());
        } catch (const wx::CancellationError&) {
            cancelled = true;
        }
        done = true;
    };
    auto task = sleeper();
    std::thread([&] { source.request_stop(); }).join();
    ASSERT_TRUE(wxtest::waitUntil([&] { return done; }));
    EXPECT_TRUE(cancelled);
}

TEST(CancellableSleep, AnAlreadyStoppedTokenThrowsWithoutWaiting) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(wxtest::run(wx::cancellableSleep(1h, source.get_token())), wx::CancellationError);
}

TEST(CancellableSleep, DestroyingASleepingTaskLeavesNothingBehind) {
    std::stop_source source;
    {
        auto sleeper = [&]() -> QCoro::Task<void> { co_await wx::cancellableSleep(1h, source.get_token()); };
        auto task = sleeper();
    }
    source.request_stop(); // must not resume a destroyed coroutine
    QCoreApplication::processEvents();
}
