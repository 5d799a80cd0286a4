#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>

class QAbstractSocket;
class QUrl;

namespace os {

// Connections whose last answer was read whole, kept a short while for the next request
// to the same origin. A kept connection that the server closes, or that sends anything
// unasked, is dropped.
class ConnectionPool : public QObject {
public:
    // Shorter than the idle time-outs servers commonly keep.
    static constexpr int keptMilliseconds = 4000;
    static constexpr int keptPerOrigin = 6;

    using QObject::QObject;
    ~ConnectionPool() override;

    // A kept connection to url's origin, now the caller's, or nullptr.
    QAbstractSocket* take(const QUrl& url);
    // Takes socket over: keeps it for url's origin, or ends it.
    void keep(const QUrl& url, QAbstractSocket* socket);

private:
    struct Kept {
        QAbstractSocket* socket;
        QDeadlineTimer until;
    };
    void drop(QAbstractSocket* socket);

    QHash<QString, QList<Kept>> kept_;
};

} // namespace os
