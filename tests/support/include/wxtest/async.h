#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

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

// References stay valid: run() keeps task, outcome and loop alive until done.
template <class T> QCoro::Task<void> drive(QCoro::Task<T>& task, Outcome<T>& outcome, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.done = true;
    loop.quit();
}

} // namespace detail

// Runs a coroutine to its end on a nested event loop and returns its result or
// rethrows its exception (QCoro::waitFor would wait forever on an exception).
template <class T> T run(QCoro::Task<T>&& task) {
    QEventLoop loop;
    detail::Outcome<T> outcome;
    auto driver = detail::drive(task, outcome, loop);
    if (!outcome.done)
        loop.exec();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Spins the event loop until condition holds or timeout passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return QTest::qWaitFor(condition, int(timeout.count()));
}

} // namespace wxtest
