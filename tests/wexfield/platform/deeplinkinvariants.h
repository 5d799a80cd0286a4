#pragma once

#include "wexfield/platform/deeplinkroute.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace deeplinktest {

// What must hold for any text given as a link: a route names an entity, and a web
// route comes only from a link that an independent parser (QUrl) also reads as a
// link to a host under the web domain. Gives what was broken, or nothing.
inline std::optional<QString> violationFor(const QString& link, const QString& webDomain) {
    const auto route = wx::DeepLinkRoute::fromURL(link, webDomain);
    if (!route)
        return std::nullopt;
    if (route->product.isEmpty() || route->entity.isEmpty() || route->entity == u"/")
        return QStringLiteral("a route without product or entity");
    if (route->identifier && (route->identifier->isEmpty() || *route->identifier == u"/"))
        return QStringLiteral("an empty identifier");
    if (link.startsWith(u"quiltmoor:"))
        return std::nullopt;

    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("a web route from a link that QUrl refuses: ") + url.errorString();
    const QString expectedHost = route->product.toLower() + u'.' + webDomain.toLower();
    if (url.host() != expectedHost)
        return QStringLiteral("a web route for host %1 from a link whose host is %2")
            .arg(expectedHost, url.host());
    return std::nullopt;
}

} // namespace deeplinktest
