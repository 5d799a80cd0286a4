#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace wx {

// Why a stream ended: its producer finished it, or its consumer stopped or dropped it.
enum class StreamTermination { finished, cancelled };

namespace detail {

template <class T> struct StreamState {
    std::mutex mutex;
    std::deque<T> buffer;
    bool ended = false;      // no element is accepted any more
    bool terminated = false; // the termination handler has been taken
    StreamTermination reason = StreamTermination::finished;
    std::function<void(StreamTermination)> onTermination;
    std::coroutine_handle<> waiter;
    QPointer<QObject> waiterContext; // lives on the consumer's thread

    // Called with the lock held: hands the waiting consumer back to its own thread.
    void wakeLocked() {
        if (!waiter)
            return;
        auto handle = std::exchange(waiter, {});
        QMetaObject::invokeMethod(
            waiterContext.data(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    // Ends the stream once; runs the termination handler outside the lock.
    void end(StreamTermination reason) {
        std::function<void(StreamTermination)> handler;
        {
            std::lock_guard lock(mutex);
            ended = true;
            if (reason == StreamTermination::cancelled)
                buffer.clear();
            if (!terminated) {
                terminated = true;
                this->reason = reason;
                handler = std::move(onTermination);
            }
            wakeLocked();
        }
        if (handler)
            handler(reason);
    }
};

// Finishes the stream when the last copy of a continuation goes away, so that a
// consumer never waits for a producer that no longer exists.
template <class T> struct ProducerToken {
    std::shared_ptr<StreamState<T>> state;
    ~ProducerToken() { state->end(StreamTermination::finished); }
};

} // namespace detail

template <class T> class AsyncStream;

// The producer side of an AsyncStream. Copies share one stream; every member is
// thread-safe.
template <class T> class AsyncStreamContinuation {
public:
    // Buffers value (without bound) and wakes the consumer. Returns false when the
    // stream has ended and the value was dropped.
    bool yield(T value) const {
        auto& s = *token_->state;
        std::lock_guard lock(s.mutex);
        if (s.ended)
            return false;
        s.buffer.push_back(std::move(value));
        s.wakeLocked();
        return true;
    }

    // Ends the stream; the consumer still receives what is buffered, then the end.
    void finish() const { token_->state->end(StreamTermination::finished); }

    // Runs handler exactly once when the stream ends, for whatever reason. A handler set
    // after the end runs at once.
    void setOnTermination(std::function<void(StreamTermination)> handler) const {
        auto& s = *token_->state;
        StreamTermination reason = StreamTermination::finished;
        {
            std::lock_guard lock(s.mutex);
            if (!s.terminated) {
                s.onTermination = std::move(handler);
                return;
            }
            reason = s.reason;
        }
        handler(reason);
    }

    bool isTerminated() const {
        std::lock_guard lock(token_->state->mutex);
        return token_->state->ended;
    }

private:
    friend class AsyncStream<T>;
    explicit AsyncStreamContinuation(std::shared_ptr<detail::ProducerToken<T>> token)
        : token_(std::move(token)) {}
    std::shared_ptr<detail::ProducerToken<T>> token_;
};

// An unbounded stream of values with one consumer, which awaits next() on a thread
// that runs a Qt event loop. Dropping the stream ends it as cancelled.
template <class T> class AsyncStream {
public:
    using Continuation = AsyncStreamContinuation<T>;

    // Makes a stream and hands its continuation to build (which may keep it).
    explicit AsyncStream(const std::function<void(Continuation)>& build) {
        auto [stream, continuation] = makeStream();
        *this = std::move(stream);
        build(std::move(continuation));
    }

    static std::pair<AsyncStream, Continuation> makeStream() {
        auto state = std::make_shared<detail::StreamState<T>>();
        auto token = std::make_shared<detail::ProducerToken<T>>();
        token->state = state;
        return {AsyncStream(state), Continuation(token)};
    }

    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
            resumer_ = std::move(other.resumer_);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { cancel(); }

    // Ends the stream from the consumer side: buffered values are dropped and the
    // termination handler runs with `cancelled` (unless the stream already ended).
    void cancel() {
        if (!state_)
            return;
        {
            std::lock_guard lock(state_->mutex);
            state_->waiter = {};
        }
        state_->end(StreamTermination::cancelled);
    }

    class NextAwaiter {
    public:
        NextAwaiter(AsyncStream& stream, std::stop_token token)
            : stream_(stream), token_(std::move(token)) {}

        bool await_ready() {
            if (token_.stop_requested())
                return true;
            std::lock_guard lock(stream_.state_->mutex);
            return !stream_.state_->buffer.empty() || stream_.state_->ended;
        }

        bool await_suspend(std::coroutine_handle<> handle) {
            auto& s = *stream_.state_;
            if (!stream_.resumer_)
                stream_.resumer_ = std::make_unique<QObject>();
            {
                std::lock_guard lock(s.mutex);
                if (!s.buffer.empty() || s.ended)
                    return false;
                s.waiter = handle;
                s.waiterContext = stream_.resumer_.get();
            }
            std::weak_ptr<detail::StreamState<T>> weak = stream_.state_;
            stopCallback_ = std::make_unique<std::stop_callback<std::function<void()>>>(token_, [weak] {
                if (auto state = weak.lock()) {
                    std::lock_guard lock(state->mutex);
                    state->wakeLocked();
                }
            });
            return true;
        }

        std::optional<T> await_resume() {
            stopCallback_.reset();
            if (token_.stop_requested()) {
                stream_.cancel();
                return std::nullopt;
            }
            std::lock_guard lock(stream_.state_->mutex);
            auto& buffer = stream_.state_->buffer;
            if (buffer.empty())
                return std::nullopt;
            T value = std::move(buffer.front());
            buffer.pop_front();
            return value;
        }

    private:
        AsyncStream& stream_;
        std::stop_token token_;
        std::unique_ptr<std::stop_callback<std::function<void()>>> stopCallback_;
    };

    // The next value, or nothing once the stream has ended and its buffer is drained.
    // A stop request on token ends the stream as cancelled and gives nothing.
    NextAwaiter next(std::stop_token token = {}) { return NextAwaiter(*this, std::move(token)); }

private:
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> state_;
    std::unique_ptr<QObject> resumer_;
};

} // namespace wx
