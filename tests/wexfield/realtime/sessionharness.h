#pragma once

#include "wexfield/core/asyncstream.h"
#include "wexfield/realtime/realtimesession.h"
#include "wxtest/async.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace realtimetest {

// The events as tests expect them.
inline const wx::RealtimeEvent connected = wx::RealtimeEvent::connected();
inline const wx::RealtimeEvent disconnected = wx::RealtimeEvent::disconnected();
inline wx::RealtimeEvent update(const QByteArray& bytes) {
    return wx::RealtimeEvent::update(bytes);
}

// Hands out "token-1", "token-2", ... and counts the fetches. When held, a fetch waits
// until release() or fail().
class TokenSource {
public:
    int fetches = 0;
    bool held = false;

    wx::RealtimeSession::TokenProvider provider() {
        return [this] { return fetch(this); };
    }
    void release() { decisions_.second.yield(nullptr); }
    void fail(std::exception_ptr error) { decisions_.second.yield(std::move(error)); }

private:
    static QCoro::Task<QString> fetch(TokenSource* self) {
        const int number = ++self->fetches;
        if (self->held) {
            const auto decision = co_await self->decisions_.first.next();
            if (decision && *decision)
                std::rethrow_exception(*decision);
        }
        co_return QStringLiteral("token-%1").arg(number);
    }

    std::pair<wx::AsyncStream<std::exception_ptr>,
              wx::AsyncStream<std::exception_ptr>::Continuation>
        decisions_ = wx::AsyncStream<std::exception_ptr>::makeStream();
};

// Collects the events of one stream as they come, until the stream ends.
class EventLog {
public:
    explicit EventLog(wx::AsyncStream<wx::RealtimeEvent> stream)
        : stream_(std::move(stream)) {
        consume(this);
    }

    std::vector<wx::RealtimeEvent> events;
    bool ended = false;

    bool waitForCount(std::size_t count) {
        return wxtest::waitUntil([&] { return events.size() >= count; });
    }

private:
    static QCoro::Task<void> consume(EventLog* self) {
        while (auto event = co_await self->stream_.next())
            self->events.push_back(std::move(*event));
        self->ended = true;
    }

    wx::AsyncStream<wx::RealtimeEvent> stream_;
};

// A session under test with its token source and the event logs of its streams. The
// session goes first at the end, which ends its stream, and every log is drained.
class SessionFixture : public ::testing::Test {
protected:
    wx::RealtimeSession& makeSession(const QUrl& url) {
        session.emplace(url, tokens.provider());
        return *session;
    }

    EventLog& listen() { return *logs.emplace_back(std::make_unique<EventLog>(session->events())); }

    void TearDown() override {
        session.reset();
        for (const auto& log : logs)
            EXPECT_TRUE(wxtest::waitUntil([&] { return log->ended; }));
    }

    TokenSource tokens;
    std::optional<wx::RealtimeSession> session;
    std::vector<std::unique_ptr<EventLog>> logs;
};

} // namespace realtimetest
