#include "wexfield/core/cancellation.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <stop_token>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> sleepThenAnswer(std::chrono::milliseconds duration, std::stop_token token) {
    co_await wx::cancellableSleep(duration, token);
    co_return 42;
}

} // namespace

// The test driver itself: a stuck coroutine must fail its test by name, not hang the run.
TEST(TestRunLimit, AStuckCoroutineFailsItsTestByName) {
    std::stop_source stop;
    try {
        wxtest::run(sleepThenAnswer(1h, stop.get_token()), 50ms);
        FAIL() << "run returned although the coroutine never finished";
    } catch (const wxtest::RunTimeLimitExceeded& error) {
        EXPECT_NE(std::string(error.what()).find("TestRunLimit.AStuckCoroutineFailsItsTestByName"),
                  std::string::npos)
            << error.what();
    }
    // Let the abandoned coroutine end so nothing is left behind at exit.
    stop.request_stop();
    QTest::qWait(10);
}

TEST(TestRunLimit, ACoroutineWithinItsLimitGivesItsResult) {
    EXPECT_EQ(wxtest::run(sleepThenAnswer(1ms, {}), 10s), 42);
}
