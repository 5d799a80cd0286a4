/*
 * Plays a browser for sign-in tests. The launcher records each open request and loads it, HTTP
 * redirects are followed by hand, and a redirect to a non-web scheme is handed to the desktop
 * opener, whose exit code is kept.
 */
#include "scriptedbrowser.h"

#include <QNetworkReply>

using namespace Qt::Literals::StringLiterals;

os::BrowserLauncher ScriptedBrowser::launcher() {
    // Reports success at once; the load itself goes on asynchronously on the event loop.
    return [this](const QUrl& url, bool prefersEphemeral) {
        opened.append({url, prefersEphemeral});
        load(url);
        return true;
    };
}

void ScriptedBrowser::load(const QUrl& url) {
    loaded.append(url);
    QNetworkRequest request(url);
    // The manual policy makes a 3xx reply arrive here, so the chain is followed step by step and a
    // custom-scheme Location can be caught instead of fetched.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
        if (status < 300 || status >= 400 || location.isEmpty())
            return; // a page to show: this user has nothing more to do
        const QUrl next = url.resolved(location);
        if (next.scheme() == u"http"_s || next.scheme() == u"https"_s)
            load(next);
        else
            handOff(next);
    });
}

void ScriptedBrowser::handOff(const QUrl& url) {
    handedOff = url;
    // opener_ keeps the process object alive so that its finished signal can later deliver the
    // exit code.
    opener_ = desktop_.openWithDesktop(url);
    connect(opener_.get(), &QProcess::finished, this, [this](int exitCode) { handOffExitCode = exitCode; });
}
