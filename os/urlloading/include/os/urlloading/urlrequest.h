#pragma once

#include "os/urlloading/httpheaderfields.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace os {

// One request for URL loading: where, how, which header fields and body, and how long
// the whole exchange may take before it counts as timed out.
struct URLRequest {
    static constexpr double defaultTimeoutInterval = 60;

    QUrl url;
    QString httpMethod = QStringLiteral("GET");
    HTTPHeaderFields allHTTPHeaderFields;
    std::optional<QByteArray> httpBody;
    // Seconds from the start of loading to the end of the answer before loading fails
    // with URLError timedOut; 0 or less waits for ever.
    double timeoutInterval = defaultTimeoutInterval;

    void setValue(QString value, QString field) {
        allHTTPHeaderFields.set(std::move(field), std::move(value));
    }
    std::optional<QString> value(QStringView field) const { return allHTTPHeaderFields.value(field); }
};

} // namespace os
