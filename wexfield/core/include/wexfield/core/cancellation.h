#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <stop_token>

namespace wx {

// Thrown by an operation that stopped because its caller asked it to. It is not a
// WXError: the kit lets it pass through unchanged.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "CancellationError"; }
};

// Throws CancellationError when a stop was requested on token.
void checkCancellation(const std::stop_token& token);
bool isCancelled(const std::stop_token& token);

// Suspends the calling coroutine for duration on the current thread's event loop.
// Wakes early and throws CancellationError when a stop is requested on token, from
// any thread.
QCoro::Task<void> cancellableSleep(std::chrono::nanoseconds duration, std::stop_token token);

} // namespace wx
