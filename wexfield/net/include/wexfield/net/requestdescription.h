#pragma once

#include "wexfield/net/wxrequest.h"

namespace wx {

// What the HTTP client reads from a request, read once so that the client's loop runs
// on one plain value whatever the request type.
struct RequestDescription {
    QString path;
    HTTPMethod method = HTTPMethod::get;
    QList<URLQueryItem> query;
    QMap<QString, QString> headers;
    std::optional<AnyEncodable> body;
    std::optional<QByteArray> rawBody;
    bool requiresAuth = true;
    std::optional<QString> idempotencyKey;
    bool isRetryable = false;

    template <WXRequest R> static RequestDescription of(const R& request) {
        return {request.path(),         request.method(),       request.query(),
                request.headers(),      request.body(),         request.rawBody(),
                request.requiresAuth(), request.idempotencyKey(), wx::isRetryable(request)};
    }
};

} // namespace wx
