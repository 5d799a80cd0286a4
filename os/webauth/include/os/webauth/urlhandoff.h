#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QLocalServer;

namespace os {

// Hands URLs to the running instance of the app. The running instance listens on a
// local socket that only its user can reach; a later instance, started by the desktop
// with a URL, forwards it there and exits:
//   if (os::URLHandoff::forwardToRunningInstance(os::URLHandoff::defaultServerName(),
//                                                os::URLHandoff::urlsInArguments(args)))
//       return 0;
class URLHandoff : public QObject {
    Q_OBJECT
public:
    // serverName: a socket path, or a name that Qt places in its runtime folder.
    explicit URLHandoff(QString serverName, QObject* parent = nullptr);
    ~URLHandoff() override;

    // The application's instance, under defaultServerName(); lives as long as the
    // application object.
    static URLHandoff& shared();
    // A socket in the user's runtime folder, named after the application.
    static QString defaultServerName();

    const QString& serverName() const { return serverName_; }
    // Starts taking URLs from later instances. True when listening, also when it already
    // was; false when another instance listens or the socket cannot be made.
    bool listen();
    bool isListening() const;

    // Hands url to this process's listeners, as a later instance's would be.
    void deliver(const QUrl& url);

    // Sends urls to the instance listening on serverName. True when it took every one.
    static bool forwardToRunningInstance(const QString& serverName, const QList<QUrl>& urls);
    // The arguments that are absolute URLs (program name and options left out).
    static QList<QUrl> urlsInArguments(const QStringList& arguments);

Q_SIGNALS:
    void urlReceived(const QUrl& url);

private:
    void accept();

    QString serverName_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace os
