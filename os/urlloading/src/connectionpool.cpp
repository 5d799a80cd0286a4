/*
 * Keeps idle connected sockets for a few seconds, grouped by origin (scheme, host and port), so
 * that a later request to the same origin can reuse one. keep() takes ownership of a socket,
 * prunes expired entries and parks the socket with a deadline. While a socket is parked, any
 * readyRead, disconnect or error drops and ends it. take() hands back the newest usable socket and
 * ends the stale ones it passes over. The destructor ends whatever is still kept.
 */
#include "connectionpool.h"

#include <QAbstractSocket>
#include <QUrl>

#include <algorithm>

namespace os {

namespace {

QString originKey(const QUrl& url) {
    return url.scheme().toLower() + u'|' + url.host().toLower() + u'|'
        + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

// Signals are cut before abort(), so the abort's own disconnected or errorOccurred never reaches
// drop(). The deletion is deferred because this can run inside one of the socket's own handlers.
void end(QAbstractSocket* socket) {
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace

ConnectionPool::~ConnectionPool() {
    for (const QList<Kept>& list : std::as_const(kept_))
        for (const Kept& kept : list)
            end(kept.socket);
}

QAbstractSocket* ConnectionPool::take(const QUrl& url) {
    QList<Kept>& list = kept_[originKey(url)];
    while (!list.isEmpty()) {
        // The newest socket is tried first. The pool's handlers are cut before the checks, so a
        // returned socket carries none of them.
        const Kept kept = list.takeLast();
        kept.socket->disconnect(this);
        if (!kept.until.hasExpired() && kept.socket->state() == QAbstractSocket::ConnectedState
            && kept.socket->bytesAvailable() == 0)
            return kept.socket;
        end(kept.socket);
    }
    return nullptr;
}

void ConnectionPool::keep(const QUrl& url, QAbstractSocket* socket) {
    QList<Kept>& list = kept_[originKey(url)];
    // Expired entries go first, so that they do not count against keptPerOrigin.
    list.removeIf([](const Kept& k) {
        if (!k.until.hasExpired())
            return false;
        end(k.socket);
        return true;
    });
    // keep() owns the socket, so a full origin or an unconnected socket is ended rather than
    // handed back.
    if (list.size() >= keptPerOrigin || socket->state() != QAbstractSocket::ConnectedState) {
        end(socket);
        return;
    }
    // Earlier handlers (the exchange's) are cut, and reparenting ties the socket's lifetime to the
    // pool.
    socket->disconnect();
    socket->setParent(this);
    list.push_back({socket, QDeadlineTimer(keptMilliseconds)});
    const auto dropThis = [this, socket] { drop(socket); };
    connect(socket, &QAbstractSocket::readyRead, this, dropThis);
    connect(socket, &QAbstractSocket::disconnected, this, dropThis);
    connect(socket, &QAbstractSocket::errorOccurred, this, dropThis);
}

void ConnectionPool::drop(QAbstractSocket* socket) {
    // Only the socket is known here, so every origin's list is searched.
    for (QList<Kept>& list : kept_) {
        const auto at = std::find_if(list.begin(), list.end(), [socket](const Kept& k) { return k.socket == socket; });
        if (at != list.end()) {
            list.erase(at);
            end(socket);
            return;
        }
    }
}

} // namespace os
