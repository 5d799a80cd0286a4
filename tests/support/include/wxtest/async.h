#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace wxtest {

namespace detail {

template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
};

// Everything the driving coroutine touches lives on the heap and is shared with it, so a
// run that gives up on a stuck task leaves nothing dangling behind.
template <class T> struct Run {
    explicit Run(QCoro::Task<T>&& t) : task(std::move(t)) {}
    QCoro::Task<T> task;
    Outcome<T> outcome;
    QEventLoop loop;
};

template <class T> QCoro::Task<void> drive(std::shared_ptr<Run<T>> run) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await run->task;
        else
            run->outcome.value.emplace(co_await run->task);
    } catch (...) {
        run->outcome.error = std::current_exception();
    }
    run->outcome.done = true;
    run->loop.quit();
}

inline std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
}

} // namespace detail

// A coroutine still running after this long fails its test instead of hanging the run.
inline constexpr std::chrono::seconds defaultRunLimit{120};

struct RunTimeLimitExceeded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a coroutine to its end on a nested event loop and returns its result or
// rethrows its exception (QCoro::waitFor would wait forever on an exception).
// Throws RunTimeLimitExceeded, naming the test, when the coroutine outlives limit.
template <class T> T run(QCoro::Task<T>&& task, std::chrono::milliseconds limit = defaultRunLimit) {
    auto state = std::make_shared<detail::Run<T>>(std::move(task));
    auto driver = detail::drive(state);
    if (!state->outcome.done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        timer.start(limit);
        state->loop.exec();
    }
    if (!state->outcome.done) // the suspended driver keeps the shared state alive
        throw RunTimeLimitExceeded(detail::currentTestName() + ": coroutine still running after " +
                                   std::to_string(limit.count()) + " ms");
    if (state->outcome.error)
        std::rethrow_exception(state->outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->outcome.value);
}

// Spins the event loop until condition holds or timeout passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return QTest::qWaitFor(condition, int(timeout.count()));
}

} // namespace wxtest
