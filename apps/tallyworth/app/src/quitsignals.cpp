#include "tallyworth/app/quitsignals.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tallyworth {

namespace {

constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, for the handler.
volatile std::sig_atomic_t writeEnd = -1;

// Only async-signal-safe calls: write, and errno kept for the interrupted code.
void onSignal(int signal) {
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

// Whether the signal was set to be ignored by whoever started the program (nohup for
// SIGHUP, a shell's background job for SIGINT).
bool ignoredAtStart(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent) {
    // Non-blocking: a handler never waits on a full pipe, nor the reader on an empty one.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("no pipe for the quit signals: %s", std::strerror(errno));
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    for (const int signal : quitSignals) {
        if (ignoredAtStart(signal))
            continue;
        setAction(signal, onSignal);
        handled_.append(signal);
    }
}

QuitSignals::~QuitSignals() {
    for (const int signal : std::as_const(handled_))
        setAction(signal, SIG_DFL);
    notifier_.reset();
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void QuitSignals::readPipe() {
    std::array<char, 16> bytes{};
    bool received = false;
    while (::read(pipe_[0], bytes.data(), bytes.size()) > 0)
        received = true;
    if (received)
        Q_EMIT quitRequested();
}

} // namespace tallyworth
