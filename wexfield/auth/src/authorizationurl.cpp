/*
 * Builds the OAuth authorization URL. Each name and each value is percent-encoded on its own and
 * joined as name=value pairs with "&". The result is set as the whole query of a copy of the base
 * URL.
 */
#include "wexfield/auth/authwebflow.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace wx {
namespace {

// Percent-encodes everything but the characters a query may carry as they are, less
// "&", "=" and "+", which would change how the pairs are read.
QString queryText(const QString& text) {
    // Letters, digits and "-._~" are always kept as they are, and the listed characters are kept
    // as well; anything else becomes %XX. For example, scope "openid profile" becomes
    // "openid%20profile" and "a+b" becomes "a%2Bb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$'()*,;:@/?"));
}

} // namespace

std::optional<QUrl> AuthWebFlow::authorizationURL(const QUrl& base, const QString& clientID,
                                                  const QString& redirectURI, const QList<QString>& scopes,
                                                  const QString& state, const PKCE& pkce) {
    if (!base.isValid())
        return std::nullopt;
    const std::pair<QString, QString> items[] = {
        {u"response_type"_s, u"code"_s},
        {u"client_id"_s, clientID},
        {u"redirect_uri"_s, redirectURI},
        {u"scope"_s, QStringList(scopes).join(u' ')},
        {u"state"_s, state},
        {u"code_challenge"_s, pkce.codeChallenge()},
        {u"code_challenge_method"_s, QString(PKCE::challengeMethod)},
    };
    QStringList pairs;
    for (const auto& [name, value] : items)
        pairs << queryText(name) + u'=' + queryText(value);
    QUrl url = base;
    // The query text is already fully encoded. StrictMode makes a malformed query invalidate the
    // URL instead of being repaired, and the check below turns that into none.
    url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace wx
