#pragma once

#include "wexfield/core/wxerror.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace wx {

// What an awaited call ended with: its value or its error. A coroutine cannot await
// inside a catch block, so it catches first and decides afterwards.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// The awaited value is kept in a named variable first: GCC 12 destroys a co_await result
// too early when it sits inside a braced initializer.
template <class T> QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        T value = co_await task;
        outcome.value.emplace(std::move(value));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// The same for a call without a value: its error, or none.
struct Completion {
    std::exception_ptr error;
};

inline QCoro::Task<Completion> attempt(QCoro::Task<void> task) {
    Completion completion;
    try {
        co_await task;
    } catch (...) {
        completion.error = std::current_exception();
    }
    co_return completion;
}

// The error as a WXError, or none when it is of another kind.
inline std::optional<WXError> wxErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const WXError& wxError) {
        return wxError;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace wx
