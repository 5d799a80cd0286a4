#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QLocalServer;

namespace os {

// One running instance per user: later launches hand their request to it. The running
// instance listens on a local socket that only its user can reach; a later instance
// forwards the URLs it was started with (a browser sign-in's callback), or without URLs
// a request to come forward, and exits:
//   if (!handoff.listen() && os::URLHandoff::forwardToRunningInstance(
//           handoff.serverName(), os::URLHandoff::urlsInArguments(args)))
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
    // Starts taking requests from later instances. True when listening, also when it
    // already was; false when another instance listens or the socket cannot be made.
    // Instances that start together agree on one listener.
    bool listen();
    bool isListening() const;

    // Hands url to this process's listeners, as a later instance's would be.
    void deliver(const QUrl& url);

    // Sends urls to the instance listening on serverName, or with no URLs a request to
    // come forward. True when it took every one (or the request).
    static bool forwardToRunningInstance(const QString& serverName, const QList<QUrl>& urls);
    // The arguments that are absolute URLs (program name and options left out).
    static QList<QUrl> urlsInArguments(const QStringList& arguments);

Q_SIGNALS:
    void urlReceived(const QUrl& url);
    // A later instance was started without URLs: show a window.
    void activationRequested();

private:
    void accept();

    QString serverName_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace os
