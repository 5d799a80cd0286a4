#pragma once

#include <QObject>

#include <coroutine>

namespace os {

// Resumes its coroutine after the sender's next emission of signal, from the event loop
// (queued, so the coroutine never runs inside the sender's own handler; a sender gone
// first takes the resumption with it). Awaiting a signal through QCoro here trips a
// code-generation fault of clang 14, the fuzzing compiler.
template <class Sender, class Signal> struct NextEmission {
    Sender* sender;
    Signal signal;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(sender, signal, sender, [waiting] { waiting.resume(); },
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};

template <class Sender, class Signal> NextEmission(Sender*, Signal) -> NextEmission<Sender, Signal>;

} // namespace os
