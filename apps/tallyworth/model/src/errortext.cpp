/*
 * Turns failures into text for the user. failureKindText names the kind of a WXError.
 * textualDescription rethrows any stored exception and takes the description of the first type
 * that matches. serviceErrorText prefers the message in an HTTP error body; when there is none, or
 * it does not decode, it falls back to the kind text, or to the textual description for errors
 * that are not WXErrors.
 */
#include "tallyworth/model/errortext.h"

#include "tallyworth/api/timerequests.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/store/databaseerror.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

QString failureKindText(const wx::WXError& error) {
    // The checks run in order and the first match wins. An HTTP status such as 503 gives "Server
    // error (503)."; kinds not listed show their own description.
    if (const auto* http = error.as<wx::WXError::Http>())
        return QCoreApplication::translate("ErrorText", "Server error (%1).").arg(http->status);
    if (error.is<wx::WXError::Offline>())
        return QCoreApplication::translate("ErrorText", "You're offline.");
    if (error.is<wx::WXError::Unauthorized>())
        return QCoreApplication::translate("ErrorText",
                                           "Session expired \u2014 please sign in again.");
    return QCoreApplication::translate("ErrorText", "Something went wrong: %1")
        .arg(error.description());
}

QString textualDescription(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the dynamic type of an exception_ptr is found. The specific library
        // types come before std::exception so that their own descriptions are used.
        std::rethrow_exception(error);
    } catch (const wx::WXError& wxError) {
        return wxError.description();
    } catch (const wx::DatabaseError& database) {
        return database.description();
    } catch (const wx::json::DecodingError& decoding) {
        return decoding.description();
    } catch (const wx::json::EncodingError& encoding) {
        return encoding.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QCoreApplication::translate("ErrorText", "An unknown error occurred.");
    }
}

QString serviceErrorText(const std::exception_ptr& error) {
    const std::optional<wx::WXError> wxError = wx::wxErrorOf(error);
    if (!wxError)
        return textualDescription(error);
    // A body that does not decode as ServerErrorBody falls through to the kind text instead of
    // failing.
    if (const auto* http = wxError->as<wx::WXError::Http>(); http && http->body) {
        try {
            return wx::JSONCoding::decoder().decode<ServerErrorBody>(*http->body).error;
        } catch (const wx::json::DecodingError&) {
        }
    }
    return failureKindText(*wxError);
}

} // namespace tallyworth
