#pragma once

#include "os/urlloading/httpheaderfields.h"
#include "os/urlloading/urlresponse.h"

#include <cstdint>

namespace os {

// The answer of an HTTP server: status and header fields. Fields that came more than
// once are joined as one (", " between values; Set-Cookie lines by a line break).
class HTTPURLResponse : public URLResponse {
public:
    HTTPURLResponse(QUrl url, std::int64_t statusCode, HTTPHeaderFields headerFields)
        : URLResponse(std::move(url)), statusCode_(statusCode), headerFields_(std::move(headerFields)) {}

    std::int64_t statusCode() const { return statusCode_; }
    const HTTPHeaderFields& allHeaderFields() const { return headerFields_; }
    std::optional<QString> value(QStringView field) const { return headerFields_.value(field); }

private:
    std::int64_t statusCode_;
    HTTPHeaderFields headerFields_;
};

} // namespace os
