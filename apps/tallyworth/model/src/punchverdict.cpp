/*
 * Turns a failed request into the service's stated reason for refusing it, or nullopt when the
 * failure carries no such verdict.
 */
#include "tallyworth/model/punchverdict.h"

#include "tallyworth/api/timerecords.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/wxerror.h"

namespace tallyworth {

std::optional<QString> serviceVerdict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const wx::WXError& error) {
        const auto* http = error.as<wx::WXError::Http>();
        // Only an HTTP error with a body and status 400, 409 or 422 counts. Its decoded JSON error
        // field is the verdict; an undecodable body or any other exception gives nullopt.
        if (!http || !http->body ||
            (http->status != 400 && http->status != 409 && http->status != 422))
            return std::nullopt;
        try {
            return wx::JSONCoding::decoder().decode<ServerErrorBody>(*http->body).error;
        } catch (const wx::json::DecodingError&) {
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tallyworth
