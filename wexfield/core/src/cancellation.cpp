#include "wexfield/core/cancellation.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace wx {

void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested())
        throw CancellationError();
}

bool isCancelled(const std::stop_token& token) {
    return token.stop_requested();
}

namespace {

// What the sleeping coroutine shares with its timer and its stop callback; the
// coroutine is resumed exactly once, by whichever comes first.
struct SleepState {
    std::coroutine_handle<> handle;
    QTimer* timer = nullptr;
    std::atomic_bool resumed = false;
    void resumeOnce() {
        if (!resumed.exchange(true))
            handle.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::nanoseconds duration, std::stop_token token)
        : duration_(duration), token_(std::move(token)) {}
    SleepAwaiter(SleepAwaiter&&) = default;
    SleepAwaiter& operator=(SleepAwaiter&&) = default;

    ~SleepAwaiter() {
        stopCallback_.reset();
        // The timer may be the sender of the signal that resumed us.
        if (state_ && state_->timer)
            state_->timer->deleteLater();
    }

    bool await_ready() const { return token_.stop_requested(); }

    void await_suspend(std::coroutine_handle<> handle) {
        state_ = std::make_shared<SleepState>();
        state_->handle = handle;
        auto* timer = new QTimer();
        state_->timer = timer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        std::weak_ptr<SleepState> weak = state_;
        QObject::connect(timer, &QTimer::timeout, timer, [weak] {
            if (auto s = weak.lock())
                s->resumeOnce();
        });
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration_);
        // QTimer takes an int of milliseconds; longer sleeps wake at its limit (about 24 days).
        timer->start(int(std::clamp<std::chrono::milliseconds::rep>(ms.count(), 0, INT_MAX)));
        // A stop may come from any thread: hand the wake-up to the timer's thread.
        stopCallback_ = std::make_unique<std::stop_callback<std::function<void()>>>(
            token_, [weak, target = QPointer<QTimer>(timer)] {
                if (!target)
                    return;
                QMetaObject::invokeMethod(
                    target.data(),
                    [weak] {
                        if (auto s = weak.lock())
                            s->resumeOnce();
                    },
                    Qt::QueuedConnection);
            });
    }

    void await_resume() {
        stopCallback_.reset();
        if (token_.stop_requested())
            throw CancellationError();
    }

private:
    std::chrono::nanoseconds duration_;
    std::stop_token token_;
    std::shared_ptr<SleepState> state_;
    std::unique_ptr<std::stop_callback<std::function<void()>>> stopCallback_;
};

} // namespace

QCoro::Task<void> cancellableSleep(std::chrono::nanoseconds duration, std::stop_token token) {
    checkCancellation(token);
    co_await SleepAwaiter(duration, token);
}

} // namespace wx
