/*
 * Tells whether a request must go out at most once: a method outside the fixed idempotent list, or
 * any request carrying an Idempotency-Key field.
 */
#include "atmostonce.h"

#include <QStringList>

namespace os {

namespace {

bool isIdempotentMethod(const QString& method) {
    static const QStringList idempotent = {QStringLiteral("GET"),     QStringLiteral("HEAD"),
                                           QStringLiteral("OPTIONS"), QStringLiteral("TRACE"),
                                           QStringLiteral("PUT"),     QStringLiteral("DELETE")};
    // The match is case-sensitive, so "get" counts as not idempotent.
    return idempotent.contains(method);
}

} // namespace

bool isSentAtMostOnce(const URLRequest& request) {
    return !isIdempotentMethod(request.httpMethod) || request.value(u"Idempotency-Key").has_value();
}

} // namespace os
