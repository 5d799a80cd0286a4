/*
 * Classifies a failed exchange: whether the service was reached, what reason it gave for refusing
 * a request, and whether it refused the session itself.
 */
#include "tallyworth/model/serviceanswer.h"

#include "tallyworth/api/timerecords.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/core/wxerror.h"

namespace tallyworth {

// No error means the service answered. Errors this code does not recognise give nullopt, meaning
// unknown.
std::optional<bool> serviceAnswered(const std::exception_ptr& error) {
    if (!error)
        return true;
    const std::optional<wx::WXError> wxError = wx::wxErrorOf(error);
    if (!wxError)
        return std::nullopt;
    using E = wx::WXError;
    if (wxError->is<E::Http>() || wxError->is<E::Unauthorized>())
        return true;
    // A gateway's statuses say that the service behind it could not be reached; the
    // service's own error and its rate limit say that it was.
    if (const auto* exhausted = wxError->as<E::RetriesExhausted>()) {
        // A missing last status counts as not reached, as do 502, 503 and 504; a last status of
        // 429, for example, counts as answered.
        const std::optional<std::int64_t> status = exhausted->lastStatus;
        return status && *status != 502 && *status != 503 && *status != 504;
    }
    if (wxError->is<E::Offline>() || wxError->is<E::Transport>() || wxError->is<E::Decoding>())
        return false;
    return std::nullopt;
}

std::optional<QString> serviceVerdict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const wx::WXError& error) {
        const auto* http = error.as<wx::WXError::Http>();
        // Only 400, 409 and 422 with a body carry a verdict, read from the body's JSON error
        // field. Any other failure, or a body that does not decode, gives nullopt.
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

bool sessionRefused(const std::exception_ptr& failure) {
    if (!failure)
        return false;
    const std::optional<wx::WXError> error = wx::wxErrorOf(failure);
    const wx::WXError::Http* http = error ? error->as<wx::WXError::Http>() : nullptr;
    // Either the Unauthorized case or a plain HTTP 401 counts as a refused session; a null failure
    // never does.
    return (error && error->is<wx::WXError::Unauthorized>()) || (http && http->status == 401);
}

} // namespace tallyworth
