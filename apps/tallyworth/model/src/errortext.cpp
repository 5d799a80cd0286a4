#include "tallyworth/model/errortext.h"

#include "tallyworth/api/timerequests.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/store/databaseerror.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

QString friendly(const wx::WXError& error) {
    if (const auto* http = error.as<wx::WXError::Http>())
        return u"Server error ("_s + QString::number(http->status) + u")."_s;
    if (error.is<wx::WXError::Offline>())
        return u"You're offline."_s;
    if (error.is<wx::WXError::Unauthorized>())
        return u"Session expired \u2014 please sign in again."_s;
    return u"Something went wrong: "_s + error.description();
}

QString textualDescription(const std::exception_ptr& error) {
    try {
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
        return u"An unknown error occurred."_s;
    }
}

QString serviceErrorText(const std::exception_ptr& error) {
    const std::optional<wx::WXError> wxError = wx::wxErrorOf(error);
    if (!wxError)
        return textualDescription(error);
    if (const auto* http = wxError->as<wx::WXError::Http>(); http && http->body) {
        try {
            return wx::JSONCoding::decoder().decode<ServerErrorBody>(*http->body).error;
        } catch (const wx::json::DecodingError&) {
        }
    }
    return friendly(*wxError);
}

} // namespace tallyworth
