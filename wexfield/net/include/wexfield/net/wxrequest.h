#pragma once

#include "wexfield/net/anyencodable.h"
#include "wexfield/net/httpmethod.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <concepts>
#include <optional>

namespace wx {

struct URLQueryItem {
    QString name;
    std::optional<QString> value;
    bool operator==(const URLQueryItem&) const = default;
};

// Defaults of the optional requirements of a request. A request type derives from it
// and declares only what differs:
//   struct MeRequest : WXRequestDefaults {
//       using Response = MeResponse;
//       QString path() const { return u"api/me"_s; }
//       HTTPMethod method() const { return HTTPMethod::get; }
//   };
struct WXRequestDefaults {
    QList<URLQueryItem> query() const { return {}; }
    QMap<QString, QString> headers() const { return {}; }
    std::optional<AnyEncodable> body() const { return std::nullopt; }
    std::optional<QByteArray> rawBody() const { return std::nullopt; }
    bool requiresAuth() const { return true; }
    std::optional<QString> idempotencyKey() const { return std::nullopt; }
};

// One service call described as a value.
template <class R>
concept WXRequest = requires(const R& request) {
    typename R::Response;
    { request.path() } -> std::convertible_to<QString>;
    { request.method() } -> std::same_as<HTTPMethod>;
    { request.query() } -> std::convertible_to<QList<URLQueryItem>>;
    { request.headers() } -> std::convertible_to<QMap<QString, QString>>;
    { request.body() } -> std::convertible_to<std::optional<AnyEncodable>>;
    { request.rawBody() } -> std::convertible_to<std::optional<QByteArray>>;
    { request.requiresAuth() } -> std::same_as<bool>;
    { request.idempotencyKey() } -> std::convertible_to<std::optional<QString>>;
};

// A request may be retried when its method is idempotent or it carries an idempotency
// key (any key, the empty one included).
template <WXRequest R> bool isRetryable(const R& request) {
    return isIdempotentByDefault(request.method()) || request.idempotencyKey().has_value();
}

} // namespace wx
