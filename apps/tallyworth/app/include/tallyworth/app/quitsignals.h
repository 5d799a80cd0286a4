#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tallyworth {

// SIGTERM (a logout, `systemctl --user stop`), SIGINT (Ctrl+C) and SIGHUP (the terminal
// gone) as a request to quit, announced on the event loop's thread. The handler only
// writes the signal's number to a pipe, which a socket notifier reads. While it lives
// those signals no longer end the process at once. One at a time.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Gives the signals back their default action.
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tallyworth
