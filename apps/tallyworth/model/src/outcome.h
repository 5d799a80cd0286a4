#pragma once

#include "wexfield/core/wxerror.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace tallyworth {

// What an awaited call ended with: its value or its error. A coroutine cannot await
// inside a catch block, so the model catches first and decides afterwards.
template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task) {
    try {
        co_return Outcome<T>{co_await task, nullptr};
    } catch (...) {
        co_return Outcome<T>{std::nullopt, std::current_exception()};
    }
}

// The same for a call without a value: its error, or none.
struct Completion {
    std::exception_ptr error;
};

inline QCoro::Task<Completion> attempt(QCoro::Task<void> task) {
    try {
        co_await task;
        co_return Completion{};
    } catch (...) {
        co_return Completion{std::current_exception()};
    }
}

// The error as a WXError, or none when it is of another kind.
inline std::optional<wx::WXError> wxErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const wx::WXError& wxError) {
        return wxError;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tallyworth
