#include "wexfield/net/requesturl.h"

#include "wexfield/core/wxerror.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// Besides the unreserved characters, what a path segment may hold, and the separator.
const QByteArray pathCharacters = "!$&'()*+,;=:@/"_ba;
// What a query name or value may hold as is: "&", "=", "+" and "#" are encoded so that a
// value can never start another item.
const QByteArray queryCharacters = "!$'()*,;:@/?"_ba;

QString encodedQuery(const QList<URLQueryItem>& items) {
    QByteArrayList encoded;
    for (const URLQueryItem& item : items) {
        QByteArray pair = QUrl::toPercentEncoding(item.name, queryCharacters);
        if (item.value)
            pair += '=' + QUrl::toPercentEncoding(*item.value, queryCharacters);
        encoded.push_back(pair);
    }
    return QString::fromLatin1(encoded.join('&'));
}

} // namespace

QUrl requestURL(const QUrl& base, const QString& path, const QList<URLQueryItem>& query) {
    QUrl url = base;
    const QString basePath = base.path(QUrl::FullyEncoded);
    const QString separator = basePath.endsWith(u'/') ? QString() : u"/"_s;
    url.setPath(basePath + separator + QString::fromLatin1(QUrl::toPercentEncoding(path, pathCharacters)),
                QUrl::StrictMode);
    if (!base.isValid() || !url.isValid())
        throw WXError::badRequest(u"Unresolvable path "_s + path);
    // Items encoded as above always give a valid URL.
    if (!query.isEmpty())
        url.setQuery(encodedQuery(query), QUrl::StrictMode);
    return url;
}

} // namespace wx
