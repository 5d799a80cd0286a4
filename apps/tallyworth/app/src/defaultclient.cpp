/*
 * Builds the app's HTTP client: the form without arguments parses the compiled-in base URL and
 * hands it to the URL form, which assembles the identity, the shared-session transport and the
 * default retry policy.
 */
#include "tallyworth/app/defaultclient.h"

#include "tallyworth/app/buildsettings.h"

#include "os/urlloading/urlsession.h"
#include "wexfield/core/appidentity.h"
#include "wexfield/net/httpclient.h"
#include "wexfield/net/retrypolicy.h"
#include "wexfield/net/urlsessiontransport.h"

#include <QUrl>
#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

std::shared_ptr<wx::HTTPClient> makeDefaultClient() {
    // StrictMode makes a malformed setting invalid rather than corrected; a bare path still parses
    // but has no scheme, so both checks are needed.
    const QUrl baseURL(QString::fromUtf8(buildsettings::serviceBaseURL), QUrl::StrictMode);
    if (!baseURL.isValid() || baseURL.scheme().isEmpty())
        qFatal("The service base URL setting is not a URL: %s", buildsettings::serviceBaseURL);
    return makeDefaultClient(baseURL);
}

std::shared_ptr<wx::HTTPClient> makeDefaultClient(const QUrl& baseURL) {
    wx::AppIdentity identity{
        u"time"_s, QString::fromUtf8(buildsettings::bundleID),   u"Tallyworth"_s,
        baseURL,   QString::fromUtf8(buildsettings::appGroupID), std::nullopt};
    return std::make_shared<wx::HTTPClient>(
        std::move(identity), std::make_shared<wx::URLSessionTransport>(os::URLSession::shared()),
        nullptr, wx::RetryPolicy::default_());
}

} // namespace tallyworth
