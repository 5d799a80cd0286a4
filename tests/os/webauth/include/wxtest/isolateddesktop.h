#pragma once

#include "os/webauth/urlschemehandler.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace wxtest {

// A desktop of the test's own: the XDG data, config and runtime folders point into a
// temporary folder while the object lives, so registrations and sockets never touch the
// user's. The previous values come back at destruction.
class IsolatedDesktop {
public:
    IsolatedDesktop();
    ~IsolatedDesktop();
    IsolatedDesktop(const IsolatedDesktop&) = delete;
    IsolatedDesktop& operator=(const IsolatedDesktop&) = delete;

    QString path(const QString& relative) const { return dir_.filePath(relative); }
    // A hand-off socket inside the runtime folder.
    QString handoffServerName() const { return path(QStringLiteral("run/tests.urlhandoff")); }
    // The test forwarder (a stand-in second instance of the app), which sends its URL to
    // the hand-off listening on serverName.
    static os::URLSchemeHandler forwarder(const QString& serverName);

    // What the desktop answers for the default handler of mimeType (xdg-mime).
    QString defaultHandler(const QString& mimeType) const;
    // Opens url the way a browser hands a URL it cannot show to the desktop (xdg-open),
    // without a desktop environment; the process runs on, its exit code comes later.
    std::unique_ptr<QProcess> openWithDesktop(const QUrl& url) const;

private:
    QProcessEnvironment desktopEnvironment() const;

    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace wxtest
