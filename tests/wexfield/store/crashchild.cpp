// Enqueues outbox entries until it is killed, writing each id to stdout once its enqueue
// has returned. Used by the crash test.
#include "wexfield/store/outbox.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const wx::Outbox outbox{wx::DatabaseManager(path)};
    for (int i = 0;; ++i) {
        const QString id = prefix + u'-' + QString::number(i);
        // The payload is long enough to span pages, so a torn write would show.
        outbox.enqueue({id, u"punch"_s, id, u"api/attendance/punch-batch"_s, u"POST"_s,
                        QByteArray(6000, char('a' + i % 26)), u"key-"_s + id, u"v"_s + id,
                        wx::Date{std::chrono::milliseconds{1'700'000'000'000LL + i}}, i % 5,
                        wx::PendingMutation::State::pending});
        const QByteArray line = id.toUtf8() + '\n';
        // One write() of less than PIPE_BUF bytes reaches the pipe whole or not at all.
        if (write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            return 1;
    }
}
