/*
 * Lets a second start of the application pass its URLs over a local socket to the instance already
 * running. listen makes an instance the receiver, and forwardToRunningInstance is the sender side.
 * accept reads the line protocol and emits urlReceived for each URL and activationRequested for
 * each empty line. shared gives one object, parented to the application and named after it in the
 * runtime directory.
 */
#include "os/webauth/urlhandoff.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace os {
namespace {

// One URL per line, or an empty line that asks for a window; each acknowledged by an
// empty line. Longer lines end the connection.
constexpr qsizetype maximumLineLength = 64 * 1024;
constexpr int forwardTimeoutMs = 5000;

bool someoneListens(const QString& serverName) {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    // A socket file left behind accepts no connection, so this returns false and listen goes on to
    // remove the file.
    return probe.waitForConnected(forwardTimeoutMs);
}

std::optional<QUrl> absoluteURL(const QString& text, QUrl::ParsingMode mode) {
    const QUrl url(text, mode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace

URLHandoff::URLHandoff(QString serverName, QObject* parent) : QObject(parent), serverName_(std::move(serverName)) {}

URLHandoff::~URLHandoff() = default;

URLHandoff& URLHandoff::shared() {
    // QPointer becomes null if the application deletes the object, so a later call makes a new
    // one.
    static QPointer<URLHandoff> instance;
    if (!instance)
        instance = new URLHandoff(defaultServerName(), QCoreApplication::instance());
    return *instance;
}

QString URLHandoff::defaultServerName() {
    // This keeps the application name to one path segment: "My App/2" becomes "My_App_2".
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]"_s);
    QString name = QCoreApplication::applicationName();
    name.replace(unsafe, u"_"_s);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + name + u".urlhandoff"_s;
}

bool URLHandoff::listen() {
    if (isListening())
        return true;
    // Two instances started together would both find no listener, and the second would
    // remove the first one's socket: the check and the listening go one at a time.
    QLockFile lock(serverName_ + u".lock"_s);
    if (!lock.tryLock(forwardTimeoutMs))
        return false;
    // Asked first: listening would replace the socket of a running instance.
    if (someoneListens(serverName_))
        return false;
    // A socket left behind by an instance that ended without closing it.
    QLocalServer::removeServer(serverName_);
    auto server = std::make_unique<QLocalServer>();
    // UserAccessOption lets only the same user connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName_))
        return false;
    connect(server.get(), &QLocalServer::newConnection, this, &URLHandoff::accept);
    server_ = std::move(server);
    return true;
}

bool URLHandoff::isListening() const {
    return server_ && server_->isListening();
}

void URLHandoff::deliver(const QUrl& url) {
    Q_EMIT urlReceived(url);
}

void URLHandoff::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                // The limit plus one reads at most one byte over the limit. A longer line
                // therefore comes back without its newline, fails the check below, and ends the
                // connection.
                const QByteArray line = socket->readLine(maximumLineLength + 1);
                if (line == "\n") {
                    socket->write("\n");
                    Q_EMIT activationRequested();
                    continue;
                }
                // Only a newline-ended line that parses strictly as an absolute URL is accepted.
                // Anything else aborts the connection without an acknowledgement.
                const auto url = line.endsWith('\n') ? absoluteURL(QString::fromUtf8(line.chopped(1)), QUrl::StrictMode) : std::nullopt;
                if (!url) {
                    socket->abort();
                    return;
                }
                socket->write("\n");
                deliver(*url);
            }
            // An unfinished line already over the limit can never become acceptable, so the
            // connection ends without waiting for its newline.
            if (socket->bytesAvailable() > maximumLineLength)
                socket->abort();
        });
    }
}

bool URLHandoff::forwardToRunningInstance(const QString& serverName, const QList<QUrl>& urls) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(forwardTimeoutMs))
        return false;
    for (const QUrl& url : urls)
        socket.write(url.toEncoded(QUrl::FullyEncoded) + '\n');
    // This is the number of newlines to wait for: one per URL, or one for the empty line sent when
    // there are none. For example, two URLs wait for two acknowledgements, and none waits for one.
    const qsizetype requests = std::max<qsizetype>(urls.size(), 1);
    if (urls.isEmpty())
        socket.write("\n");
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(forwardTimeoutMs))
            return false;
    qsizetype acknowledged = 0;
    while (acknowledged < requests) {
        if (!socket.waitForReadyRead(forwardTimeoutMs))
            return false;
        // Acknowledgements may arrive together or split across reads, so they are counted across
        // reads.
        acknowledged += socket.readAll().count('\n');
    }
    socket.disconnectFromServer();
    return true;
}

QList<QUrl> URLHandoff::urlsInArguments(const QStringList& arguments) {
    QList<QUrl> urls;
    // The loop starts at 1 to skip the program path. Arguments that are not absolute URLs, such as
    // options, are dropped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (const auto url = absoluteURL(arguments[i], QUrl::TolerantMode))
            urls.append(*url);
    return urls;
}

} // namespace os
