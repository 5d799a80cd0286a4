/*
 * Tests checkCancellation and cancellableSleep against std::stop_token. A check throws
 * CancellationError only after a stop request, and a default token never stops. A sleep lasts its
 * duration unless stopped: a stop ends it with CancellationError, even from another thread or
 * before the sleep begins. A destroyed task whose sleep is pending releases its frame once the
 * stop arrives, without running the code after the await.
 */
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
    // The bound leaves one millisecond of slack below the 30 ms asked for.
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
    // The sleep is an hour long, so only the cross-thread stop can let done become true within the
    // wait.
    std::thread([&] { source.request_stop(); }).join();
    ASSERT_TRUE(wxtest::waitUntil([&] { return done; }));
    EXPECT_TRUE(cancelled);
}

TEST(CancellableSleep, AnAlreadyStoppedTokenThrowsWithoutWaiting) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(wxtest::run(wx::cancellableSleep(1h, source.get_token())), wx::CancellationError);
}

// Dropping the task of a sleep that is never awaited: a stop still ends the sleep, and
// the coroutine then goes without running on past it.
TEST(CancellableSleep, DestroyingASleepingTaskLeavesNothingBehind) {
    // Its destructor marks the moment the coroutine frame holding it is destroyed.
    struct Flag {
        bool* set;
        ~Flag() { *set = true; }
    };
    bool gone = false;
    bool ranOn = false;
    std::stop_source source;
    {
        auto sleeper = [](std::stop_token token, bool* gone, bool* ranOn) -> QCoro::Task<void> {
            const Flag frame{gone};
            co_await wx::cancellableSleep(1h, token);
            *ranOn = true;
        };
        // task is destroyed at the end of this block, before the stop is requested.
        auto task = sleeper(source.get_token(), &gone, &ranOn);
    }
    source.request_stop();
    EXPECT_TRUE(wxtest::waitUntil([&] { return gone; }));
    // gone shows that the frame was destroyed, and ranOn staying false shows the statement after
    // the await never ran.
    EXPECT_FALSE(ranOn);
}
