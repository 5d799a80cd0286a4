#pragma once

#include "os/webauth/browserlauncher.h"
#include "wxtest/isolateddesktop.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <optional>

// A browser whose user signs in at once: it loads the page, follows the server's
// redirects, and hands a URL of a scheme it cannot show to the desktop, as browsers do.
class ScriptedBrowser : public QObject {
    Q_OBJECT
public:
    explicit ScriptedBrowser(const wxtest::IsolatedDesktop& desktop) : desktop_(desktop) {}

    os::BrowserLauncher launcher();

    // What the app asked to open, with its ephemeral preference.
    QList<std::pair<QUrl, bool>> opened;
    // The last URL loaded over HTTP and the URL handed to the desktop.
    QList<QUrl> loaded;
    std::optional<QUrl> handedOff;
    // The desktop opener's exit code once it has ended.
    std::optional<int> handOffExitCode;

private:
    void load(const QUrl& url);
    void handOff(const QUrl& url);

    const wxtest::IsolatedDesktop& desktop_;
    QNetworkAccessManager network_;
    std::unique_ptr<QProcess> opener_;
};
