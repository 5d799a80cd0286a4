#pragma once

#include <QUrl>

namespace os {

// The answer of any URL load; HTTP answers are HTTPURLResponse.
class URLResponse {
public:
    explicit URLResponse(QUrl url) : url_(std::move(url)) {}
    virtual ~URLResponse() = default;
    URLResponse(const URLResponse&) = default;
    URLResponse& operator=(const URLResponse&) = default;

    const QUrl& url() const { return url_; }

private:
    QUrl url_;
};

} // namespace os
