#pragma once

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tallyworth {

// SIGTERM (a logout, `systemctl --user stop`), SIGINT (Ctrl+C) and SIGHUP (the terminal
// gone) as a request to quit, announced on the event loop's thread. The handler only
// writes the signal's number to a pipe, which a socket notifier reads. While it lives
// those signals no longer end the process at once. A signal that was ignored when it was
// made stays ignored: `nohup tallyworth &` outlives its terminal. One at a time.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Gives the signals it handles back their default action.
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    QList<int> handled_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tallyworth
