#include "wexfield/core/cancellation.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

using namespace std::chrono_literals;

namespace {

// Sets its flag when destroyed: with the coroutine frame that holds it.
class EndFlag {
public:
    explicit EndFlag(std::shared_ptr<bool> ended) : ended_(std::move(ended)) {}
    ~EndFlag() {
        if (ended_)
            *ended_ = true;
    }
    EndFlag(const EndFlag&) = delete;
    EndFlag& operator=(const EndFlag&) = delete;

private:
    std::shared_ptr<bool> ended_;
};

QCoro::Task<int> sleepThenAnswer(std::chrono::milliseconds duration, std::stop_token token,
                                 std::shared_ptr<bool> ended = {}) {
    const EndFlag flag(std::move(ended));
    co_await wx::cancellableSleep(duration, token);
    co_return 42;
}

} // namespace

// The test driver itself: a stuck coroutine must fail its test by name, not hang the run.
TEST(TestRunLimit, AStuckCoroutineFailsItsTestByName) {
    std::stop_source stop;
    const auto ended = std::make_shared<bool>(false);
    try {
        wxtest::run(sleepThenAnswer(1h, stop.get_token(), ended), 50ms);
        FAIL() << "run returned although the coroutine never finished";
    } catch (const wxtest::RunTimeLimitExceeded& error) {
        EXPECT_NE(std::string(error.what()).find("TestRunLimit.AStuckCoroutineFailsItsTestByName"),
                  std::string::npos)
            << error.what();
    }
    // Let the abandoned coroutine end so nothing is left behind at exit.
    stop.request_stop();
    EXPECT_TRUE(wxtest::waitUntil([&] { return *ended; }));
}

TEST(TestRunLimit, ACoroutineWithinItsLimitGivesItsResult) {
    EXPECT_EQ(wxtest::run(sleepThenAnswer(1ms, {}), 10s), 42);
}
