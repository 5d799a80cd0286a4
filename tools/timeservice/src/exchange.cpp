/*
 * Finds request headers regardless of case and wraps JSON bodies as answers with a JSON content
 * type.
 */
#include "exchange.h"

namespace timeservice {

std::optional<QByteArray> Call::header(QByteArrayView name) const {
    // Linear scan; with duplicate names the first one wins.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

Answer jsonAnswer(int status, const Json& body) {
    const std::string text = body.dump();
    // The dumped UTF-8 text is copied into the body with its exact length.
    return {status, {{"Content-Type", "application/json"}}, QByteArray(text.data(), qsizetype(text.size()))};
}

Answer errorAnswer(int status, const QString& message) {
    return jsonAnswer(status, Json{{"error", message.toStdString()}});
}

} // namespace timeservice
