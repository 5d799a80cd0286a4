#include "wexfield/platform/deeplinkroute.h"

#include "urireference.h"
#include "wexfield/core/buildsettings.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

constexpr QStringView suiteScheme = u"quiltmoor";

// A host name as DNS knows it: dot-separated labels of at most 63 letters, digits and
// inner hyphens. Anything else (empty labels, escapes, punctuation) names no machine
// and could hide where a web link really leads.
bool isHostName(QStringView host) {
    const auto isLetterOrDigit = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    const auto labels = host.split(u'.');
    return std::all_of(labels.begin(), labels.end(), [&](QStringView label) {
        return !label.isEmpty() && label.size() <= 63 && isLetterOrDigit(label.front()) &&
               isLetterOrDigit(label.back()) &&
               std::all_of(label.begin(), label.end(),
                           [&](QChar c) { return isLetterOrDigit(c) || c == u'-'; });
    });
}

// The product named by the host, or none when the host is not the suite's.
std::optional<QString> productOf(const detail::URIReference& url, QStringView webDomain) {
    if (!url.host || url.host->isEmpty())
        return std::nullopt;
    const QString& host = *url.host;
    if (url.scheme && *url.scheme == suiteScheme)
        return host;
    // Any other scheme, or none, is a web link: one or more labels, a dot, the domain.
    if (webDomain.isEmpty() || !isHostName(host))
        return std::nullopt;
    const qsizetype suffixLength = webDomain.size() + 1;
    if (host.size() <= suffixLength || !host.endsWith(webDomain) ||
        host[host.size() - suffixLength] != u'.')
        return std::nullopt;
    return host.first(host.size() - suffixLength);
}

// The path's segments, percent escapes decoded; empty segments and the root are left out.
QList<QString> segmentsOf(const QString& path) {
    QList<QString> segments;
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        QString segment = detail::percentDecoded(part);
        if (segment != u"/"_s)
            segments.append(std::move(segment));
    }
    return segments;
}

} // namespace

DeepLinkRoute::DeepLinkRoute(QString product, QString entity, std::optional<QString> identifier)
    : product(std::move(product))
    , entity(std::move(entity))
    , identifier(std::move(identifier)) {}

std::optional<DeepLinkRoute> DeepLinkRoute::fromURL(QStringView link) {
    static const QString webDomain = QString::fromUtf8(buildsettings::webDomain);
    return fromURL(link, webDomain);
}

std::optional<DeepLinkRoute> DeepLinkRoute::fromURL(QStringView link, QStringView webDomain) {
    const auto url = detail::parseURIReference(link);
    if (!url)
        return std::nullopt;
    auto product = productOf(*url, webDomain);
    if (!product)
        return std::nullopt;
    const QList<QString> segments = segmentsOf(url->path);
    if (segments.isEmpty())
        return std::nullopt;
    return DeepLinkRoute(std::move(*product), segments[0],
                         segments.size() > 1 ? std::optional(segments[1]) : std::nullopt);
}

} // namespace wx
