#pragma once

#include "wexfield/net/wxrequest.h"

#include <QUrl>

namespace wx {

// base with path appended as a path component (one "/" between them, characters not
// allowed in a path percent-encoded) and, when query is not empty, query in place of the
// base's own. Throws WXError::badRequest when the base and path give no valid URL.
QUrl requestURL(const QUrl& base, const QString& path, const QList<URLQueryItem>& query);

} // namespace wx
