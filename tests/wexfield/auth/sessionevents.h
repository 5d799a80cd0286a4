/*
 * Helpers for a test to wait for the next session event from a stream, giving up after five
 * seconds through a stop token.
 */
#pragma once

#include "wexfield/auth/sessionevent.h"

#include "wexfield/core/asyncstream.h"
#include "wxtest/async.h"

#include <QTimer>

#include <optional>
#include <stop_token>

namespace authtest {

// Wraps the stream's next in a coroutine so that wxtest::run can drive it to the end.
inline QCoro::Task<std::optional<wx::SessionEvent>> nextOf(wx::AsyncStream<wx::SessionEvent>& stream,
                                                           std::stop_token stop) {
    co_return co_await stream.next(stop);
}

// The next event of stream; nothing when none comes within a few seconds.
inline std::optional<wx::SessionEvent> nextEvent(wx::AsyncStream<wx::SessionEvent>& stream) {
    std::stop_source stop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [&stop] { stop.request_stop(); });
    // When the timer fires, the stop request ends the wait with no event. A missing event then
    // fails the comparison instead of hanging the test.
    timeout.start(std::chrono::seconds(5));
    return wxtest::run(nextOf(stream, stop.get_token()));
}

} // namespace authtest
