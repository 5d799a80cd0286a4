/*
 * Checks the three ways the app turns a failure into text for the user. failureKindText maps a
 * WXError's kind to a fixed message or to its description, and serviceErrorText prefers the
 * service's error field from an HTTP body. textualDescription gives each exception's own
 * description. The failure helper wraps any value in an exception_ptr for the last two.
 */
#include "tallyworth/model/errortext.h"

#include "wexfield/core/cancellation.h"
#include "wexfield/store/databaseerror.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using tallyworth::failureKindText;
using tallyworth::serviceErrorText;
using tallyworth::textualDescription;
using wx::WXError;

namespace {

template <class E> std::exception_ptr failure(E error) {
    return std::make_exception_ptr(std::move(error));
}

} // namespace

// HTTP errors show only their status, whatever the body holds. Offline and unauthorized have fixed
// texts, and every other kind falls back to its description after a common prefix.
TEST(FailureKindText, NamesTheKindOfFailure) {
    const std::vector<std::pair<WXError, QString>> cases = {
        {WXError::http(500, QByteArray(R"({"error":"ignored"})")), u"Server error (500)."_s},
        {WXError::http(409, std::nullopt), u"Server error (409)."_s},
        {WXError::offline(), u"You're offline."_s},
        {WXError::unauthorized(), u"Session expired \u2014 please sign in again."_s},
        {WXError::cancelled(), u"Something went wrong: cancelled"_s},
        {WXError::retriesExhausted(503),
         u"Something went wrong: retriesExhausted(lastStatus: 503)"_s},
        {WXError::decoding(u"bad"_s), u"Something went wrong: decoding(description: \"bad\")"_s},
        {WXError::badRequest(u"no url"_s),
         u"Something went wrong: badRequest(description: \"no url\")"_s},
        {WXError::transport(u"x"_s), u"Something went wrong: transport(description: \"x\")"_s},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(failureKindText(error), text) << error.description().toStdString();
}

// The error field is used only when the body is JSON with a string error, and an empty string is
// kept. A number, another key or non-JSON falls back to the status text. Non-HTTP WXErrors follow
// failureKindText, and other exceptions give their what() text.
TEST(ServiceErrorText, PrefersTheServicesOwnErrorText) {
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {failure(WXError::http(409, QByteArray(R"({"error":"Already clocked in."})"))),
         u"Already clocked in."_s},
        // Present but empty stays an (empty) text.
        {failure(WXError::http(400, QByteArray(R"({"error":""})"))), u""_s},
        {failure(WXError::http(409, QByteArray("oops"))), u"Server error (409)."_s},
        {failure(WXError::http(409, QByteArray(R"({"error":7})"))), u"Server error (409)."_s},
        {failure(WXError::http(409, QByteArray(R"({"message":"x"})"))), u"Server error (409)."_s},
        {failure(WXError::http(500, std::nullopt)), u"Server error (500)."_s},
        {failure(WXError::offline()), u"You're offline."_s},
        {failure(WXError::retriesExhausted(std::nullopt)),
         u"Something went wrong: retriesExhausted(lastStatus: nil)"_s},
        {failure(std::runtime_error("disk full")), u"disk full"_s},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(serviceErrorText(error), text);
    // The empty service text must be an empty QString, not a null one.
    EXPECT_FALSE(
        serviceErrorText(failure(WXError::http(400, QByteArray(R"({"error":""})")))).isNull());
}

TEST(TextualDescription, UsesEachErrorsOwnDescription) {
    EXPECT_EQ(textualDescription(failure(WXError::http(401, std::nullopt))),
              u"http(status: 401, body: nil)"_s);
    const wx::DatabaseError database(19, 2067, u"UNIQUE constraint failed: t.c"_s,
                                     u"INSERT INTO t VALUES (?)"_s);
    EXPECT_EQ(textualDescription(failure(database)), database.description());
    EXPECT_EQ(textualDescription(failure(wx::CancellationError())), u"CancellationError"_s);
    // An exception of no known type, here an int, still yields some non-empty text.
    EXPECT_FALSE(textualDescription(failure(42)).isEmpty());
}
