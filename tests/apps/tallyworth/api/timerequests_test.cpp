/*
 * Checks what each time-tracking request tells the client to send: its path, method, exact JSON
 * body, idempotency key and whether it may be retried. sent gathers these from any WXRequest and
 * expects no auth requirement, query, headers or raw body. expectSent compares them field by field
 * under the path's trace. Further tests cover the batch key taken from the first event, accessors
 * that keep their inputs, late encoding failure, and a logout that carries given cookies.
 */
#include "tallyworth/api/timerequests.h"

#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace tallyworth;
using wx::HTTPMethod;

namespace {

// What the client reads from a request, in a form a table can compare.
struct Sent {
    QString path;
    HTTPMethod method;
    std::optional<QByteArray> body;
    std::optional<QString> idempotencyKey;
    bool retryable;
};

// The body is encoded here with the shared encoder, so rows compare exact bytes, key order
// included.
template <wx::WXRequest R> Sent sent(const R& request) {
    EXPECT_FALSE(request.requiresAuth()) << request.path().toStdString();
    EXPECT_TRUE(request.query().isEmpty());
    EXPECT_TRUE(request.headers().isEmpty());
    EXPECT_FALSE(request.rawBody());
    std::optional<QByteArray> body;
    if (auto encodable = request.body())
        body = wx::JSONCoding::encoder().encode(*encodable);
    return {request.path(), request.method(), body, request.idempotencyKey(), wx::isRetryable(request)};
}

void expectSent(const Sent& actual, const Sent& expected) {
    // SCOPED_TRACE adds the expected path to every failure below, which tells the rows apart.
    SCOPED_TRACE(expected.path.toStdString());
    EXPECT_EQ(actual.path, expected.path);
    EXPECT_EQ(actual.method, expected.method);
    EXPECT_EQ(actual.body, expected.body);
    EXPECT_EQ(actual.idempotencyKey, expected.idempotencyKey);
    EXPECT_EQ(actual.retryable, expected.retryable);
}

const PunchEvent clockIn{u"A1"_s, u"in"_s, 1714980000.5, 3, u"Ops"_s};
const PunchEvent clockOut{u"B2"_s, u"out"_s, 1714983600.0, std::nullopt, std::nullopt};

} // namespace

TEST(TimeRequests, EachSendsItsPathMethodAndExactBody) {
    const auto none = std::nullopt;
    // Login keeps the spaces in the email and password as given. Only the GET reads are retryable,
    // and no single punch request has an idempotency key.
    expectSent(sent(LoginRequest(u" ann@acme.test "_s, u"pa ss"_s)),
               {u"api/login"_s, HTTPMethod::post, QByteArray(R"({"email":" ann@acme.test ","password":"pa ss"})"),
                none, false});
    // A logout sends no body at all, while a clock-out without an event id sends {}.
    expectSent(sent(LogoutRequest()), {u"api/logout"_s, HTTPMethod::post, none, none, false});
    expectSent(sent(MeRequest()), {u"api/me"_s, HTTPMethod::get, none, none, true});
    expectSent(sent(ProjectsRequest()), {u"api/projects"_s, HTTPMethod::get, none, none, true});
    expectSent(sent(TodayRequest()), {u"api/attendance/today"_s, HTTPMethod::get, none, none, true});
    expectSent(sent(ClockInRequest(42, u"Write docs"_s)),
               {u"api/attendance/clock-in"_s, HTTPMethod::post, QByteArray(R"({"project_id":42,"task":"Write docs"})"),
                none, false});
    expectSent(sent(ClockOutRequest()), {u"api/attendance/clock-out"_s, HTTPMethod::post, QByteArray("{}"), none, false});
    // A punch's event id goes in the body; the idempotency key stays the batch's.
    expectSent(sent(ClockInRequest(42, u"Docs"_s, u"e-1"_s)),
               {u"api/attendance/clock-in"_s, HTTPMethod::post,
                QByteArray(R"({"project_id":42,"task":"Docs","event_id":"e-1"})"), none, false});
    expectSent(sent(ClockOutRequest(u"e-2"_s)),
               {u"api/attendance/clock-out"_s, HTTPMethod::post, QByteArray(R"({"event_id":"e-2"})"), none, false});
}

TEST(TimeRequests, PunchBatchIsKeyedByItsFirstEvent) {
    // An empty batch has no first event, hence no key, and is not retryable. With events, the
    // first event's id becomes the key and the batch is retryable.
    expectSent(sent(PunchBatchRequest({})),
               {u"api/attendance/punch-batch"_s, HTTPMethod::post, QByteArray(R"({"punches":[]})"), std::nullopt, false});
    expectSent(sent(PunchBatchRequest({clockOut})),
               {u"api/attendance/punch-batch"_s, HTTPMethod::post,
                QByteArray(R"({"punches":[{"event_id":"B2","direction":"out","at":1714983600.0}]})"), u"B2"_s, true});
    expectSent(sent(PunchBatchRequest({clockIn, clockOut})),
               {u"api/attendance/punch-batch"_s, HTTPMethod::post,
                QByteArray(R"({"punches":[{"event_id":"A1","direction":"in","at":1714980000.5,"project_id":3,"task":"Ops"},)"
                           R"({"event_id":"B2","direction":"out","at":1714983600.0}]})"),
                u"A1"_s, true});
}

TEST(TimeRequests, KeepTheirFieldsAsGiven) {
    // Nothing is trimmed or range-checked: a negative id and a padded task come back as given.
    const ClockInRequest in(-5, u"  spaced  "_s);
    EXPECT_EQ(in.projectId(), -5);
    EXPECT_EQ(in.task(), u"  spaced  "_s);
    const LoginRequest login(u"e"_s, u"p"_s);
    EXPECT_EQ(login.email(), u"e"_s);
    EXPECT_EQ(login.password(), u"p"_s);
    const PunchBatchRequest batch({clockIn, clockOut});
    EXPECT_EQ(batch.events(), (QList<PunchEvent>{clockIn, clockOut}));
}

TEST(TimeRequests, AnUnencodableEventFailsOnlyWhenTheBodyIsWritten) {
    const PunchBatchRequest batch({PunchEvent{u"e"_s, u"in"_s, std::numeric_limits<double>::infinity(), std::nullopt,
                                              std::nullopt}});
    // Building the request and taking its body succeed; only encoding the infinite instant throws.
    const auto body = batch.body();
    ASSERT_TRUE(body);
    EXPECT_THROW(wx::JSONCoding::encoder().encode(*body), wx::json::EncodingError);
}

// A sign-out takes the session's cookies out of the store first: the logout carries them.
TEST(TimeRequests, ALogoutGivenCookiesCarriesThemInsteadOfTheStores) {
    // Without cookies the logout adds no header. With them it sets exactly one Cookie header
    // holding the given text.
    EXPECT_TRUE(LogoutRequest().headers().isEmpty());
    const QMap<QString, QString> headers = LogoutRequest(u"tw_session=abc; suite=1"_s).headers();
    EXPECT_EQ(headers, (QMap<QString, QString>{{u"Cookie"_s, u"tw_session=abc; suite=1"_s}}));
}
