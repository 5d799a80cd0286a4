/*
 * Gives the service's own error text when an HTTP error is a 4xx refusal whose body decodes as the
 * service's {"error": text}.
 */
#include "tallyworth/api/servicerefusal.h"

#include "tallyworth/api/timerecords.h"
#include "wexfield/core/jsoncoding.h"

namespace tallyworth {

std::optional<QString> serviceRefusal(const wx::WXError& error) {
    const auto* http = error.as<wx::WXError::Http>();
    if (!http || http->status < 400 || http->status > 499 || !http->body)
        return std::nullopt;
    if (http->status == 401 || http->status == 408 || http->status == 429)
        return std::nullopt;
    // A body of another shape, such as a proxy's page, makes the decoder throw and gives none.
    try {
        return wx::JSONCoding::decoder().decode<ServerErrorBody>(*http->body).error;
    } catch (const wx::json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace tallyworth
