// What the end of an exchange says: whether the time service answered, and whether it
// refused the session.
#include "tallyworth/model/serviceanswer.h"

#include "wexfield/core/wxerror.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using wx::WXError;

namespace {

struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<bool> answered;
    bool sessionRefused = false;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ExchangeEnd : public ::testing::TestWithParam<Case> {};

const Case cases[] = {
    {"Success", nullptr, true},
    {"Conflict", std::make_exception_ptr(WXError::http(409, QByteArray(R"({"error":"no"})"))),
     true},
    {"BadRequest400", std::make_exception_ptr(WXError::http(400, std::nullopt)), true},
    {"SessionRefused", std::make_exception_ptr(WXError::unauthorized()), true, true},
    {"Http401", std::make_exception_ptr(WXError::http(401, std::nullopt)), true, true},
    {"Forbidden403", std::make_exception_ptr(WXError::http(403, std::nullopt)), true},
    {"NoConnection", std::make_exception_ptr(WXError::offline()), false},
    {"TransportFailure", std::make_exception_ptr(WXError::transport(u"Non-HTTP response"_s)),
     false},
    {"NotTheServicesJSON", std::make_exception_ptr(WXError::decoding(u"not JSON"_s)), false},
    // A gateway's status after every retry: the service behind it was not reached.
    {"RetriesExhaustedAtAGateway", std::make_exception_ptr(WXError::retriesExhausted(503)), false},
    {"RetriesExhaustedOnTheServicesOwnError",
     std::make_exception_ptr(WXError::retriesExhausted(500)), true},
    {"RetriesExhaustedOnTheServicesRateLimit",
     std::make_exception_ptr(WXError::retriesExhausted(429)), true},
    {"Cancelled", std::make_exception_ptr(WXError::cancelled()), std::nullopt},
    // Held back by the app (a sign-out): nothing was asked of the service.
    {"NotNow", std::make_exception_ptr(WXError::notNow()), std::nullopt},
    {"UnencodableRequest", std::make_exception_ptr(WXError::badRequest(u"x"_s)), std::nullopt},
    {"LocalFailure", std::make_exception_ptr(std::runtime_error("disk full")), std::nullopt},
};

} // namespace

TEST_P(ExchangeEnd, TellsAnAnswerFromAServiceOutOfReach) {
    EXPECT_EQ(tallyworth::serviceAnswered(GetParam().error), GetParam().answered);
}

// Only the service's refusal of the session sends the user back to sign in.
TEST_P(ExchangeEnd, TellsTheServicesRefusalOfTheSessionFromAnyOtherFailure) {
    EXPECT_EQ(tallyworth::sessionRefused(GetParam().error), GetParam().sessionRefused);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExchangeEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

