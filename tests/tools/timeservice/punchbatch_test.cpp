/*
 * Exercises the batch punch endpoint, which takes a JSON list of clock-in and clock-out events and
 * answers with one result per event. event and batch build request bodies; PunchBatchTest signs in
 * the demo user and looks up one of its projects before each test, and send posts a batch with
 * that cookie and an optional Idempotency-Key header. The tests cover per-event verdicts (applied,
 * duplicate or rejected with a message), how event ids and idempotency keys are remembered, and
 * how a malformed batch is refused whole.
 */
#include "servicefixture.h"

namespace {

// project and task are left out of the JSON when not given, so a test can send a clock-in that
// lacks them.
Json event(const char* id, const char* direction, double at, std::optional<std::int64_t> project = std::nullopt,
           const char* task = nullptr) {
    Json json{{"event_id", id}, {"direction", direction}, {"at", at}};
    if (project)
        json["project_id"] = *project;
    if (task)
        json["task"] = task;
    return json;
}

QByteArray batch(const std::vector<Json>& events) {
    // An empty vector gives {"punches":[]}, which the last test sends.
    return QByteArray::fromStdString(Json{{"punches", events}}.dump());
}

// Base time in seconds that events are stamped relative to; nine + 3600 is one hour after it.
constexpr double nine = 1714986000.0;

} // namespace

class PunchBatchTest : public ServiceTest {
protected:
    // Members start in declaration order: the cookie exists before projectId asks for a project
    // with it.
    QByteArray cookie = server.signIn(demo);
    std::int64_t project = projectId(cookie);

    // An empty key means no header at all, so this helper cannot send an empty Idempotency-Key.
    PlainReply send(const QByteArray& body, const QByteArray& key = {}) {
        HeaderList headers;
        if (!key.isEmpty())
            headers.append({"Idempotency-Key", key});
        return post(u"api/attendance/punch-batch"_s, body, cookie, headers);
    }
};

TEST_F(PunchBatchTest, AppliesEventsInOrder) {
    const PlainReply reply = send(batch({event("in-1", "in", nine, project, "Ops"), event("out-1", "out", nine + 3600)}));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const Json results = json(reply)["results"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["event_id"], "in-1");
    EXPECT_EQ(results[0]["status"], "applied");
    EXPECT_EQ(results[1]["status"], "applied");
    // The clock-in and the clock-out that closes it share one punch id.
    EXPECT_EQ(results[0]["punch_id"], results[1]["punch_id"]);
    EXPECT_FALSE(results[0].contains("error"));
}

TEST_F(PunchBatchTest, AnEventSeenBeforeIsADuplicate) {
    const QByteArray body = batch({event("in-1", "in", nine, project, "Ops")});
    const Json first = json(send(body))["results"][0];
    ASSERT_EQ(first["status"], "applied");
    const Json again = json(send(body))["results"][0];
    EXPECT_EQ(again["status"], "duplicate");
    // A duplicate points at the punch the first copy made.
    EXPECT_EQ(again["punch_id"], first["punch_id"]);
    // Within one batch too, and a later event still applies.
    const Json mixed = json(send(batch({event("out-1", "out", nine + 60), event("out-1", "out", nine + 60)})))["results"];
    EXPECT_EQ(mixed[0]["status"], "applied");
    EXPECT_EQ(mixed[1]["status"], "duplicate");
    EXPECT_FALSE(json(get(u"api/attendance/today"_s, cookie)).contains("punch")) << "closed, and not today";

    // Event ids belong to their user: another user's event with the same id is new.
    const QByteArray otherCookie = server.signIn(other);
    const Json theirs = json(post(u"api/attendance/punch-batch"_s,
                                  batch({event("in-1", "in", nine, projectId(otherCookie), "Work")}), otherCookie))["results"][0];
    EXPECT_EQ(theirs["status"], "applied");
}

TEST_F(PunchBatchTest, ARepeatedIdempotencyKeyGetsTheFirstAnswer) {
    const QByteArray body = batch({event("in-1", "in", nine, project, "Ops")});
    const PlainReply first = send(body, "in-1");
    ASSERT_EQ(first.status, 200);
    const PlainReply again = send(body, "in-1");
    EXPECT_EQ(again.status, 200);
    // The second send is not judged again; the kept answer still says "applied", not "duplicate".
    EXPECT_EQ(again.body, first.body) << "not a duplicate verdict: the stored answer";
    EXPECT_EQ(json(again)["results"][0]["status"], "applied");

    const PlainReply otherBody = send(batch({event("x", "out", nine + 60)}), "in-1");
    // The same key with a different body is refused whole, and nothing in that body applies.
    EXPECT_EQ(otherBody.status, 422);
    EXPECT_EQ(error(otherBody), "The Idempotency-Key was already used for another request.");
    EXPECT_EQ(json(send(batch({event("x", "out", nine + 60)})))["results"][0]["status"], "applied")
        << "the refused request changed nothing";

    // A 201-byte key is refused with 400; the test does not pin the exact bound.
    EXPECT_EQ(send(body, QByteArray(201, 'k')).status, 400) << "an over-long key";
}

// Only answers of requests that applied something are kept: a refusal is judged afresh
// when the same request comes again, and applies once it can.
TEST_F(PunchBatchTest, ARefusalIsNotKeptUnderItsIdempotencyKey) {
    const QByteArray clockOut = batch({event("out-1", "out", nine + 120)});
    EXPECT_EQ(json(send(clockOut, "out-1"))["results"][0]["status"], "rejected") << "nothing is open yet";
    const QByteArray tooEarly = batch({event("in-0", "in", nine, 987654, "Ops")});
    EXPECT_EQ(json(send(tooEarly, "in-0"))["results"][0]["status"], "rejected");
    const QByteArray notJson = "{";
    EXPECT_EQ(send(notJson, "broken").status, 400);

    ASSERT_EQ(json(send(batch({event("in-1", "in", nine, project, "Ops")}), "in-1"))["results"][0]["status"],
              "applied");
    // Once a session is open, the same key is judged afresh and the clock-out at nine + 120
    // applies.
    const PlainReply resent = send(clockOut, "out-1");
    EXPECT_EQ(json(resent)["results"][0]["status"], "applied") << resent.body.toStdString();
    EXPECT_EQ(send(clockOut, "out-1").body, resent.body) << "this answer is kept";
    // The key "broken" was first used on a 400, so reusing it with another body gives 200, not
    // 422.
    EXPECT_EQ(send(batch({event("other", "out", nine + 200)}), "broken").status, 200)
        << "the key of a refused request is free for another";
}

// A batch clock-in stamped before the end of a booked session would overlap it (a
// punch queued on the device and sent after later ones that the service already has).
TEST_F(PunchBatchTest, AClockInThatWouldOverlapABookedSessionIsRejected) {
    // Books one session from nine to nine + 3600.
    const Json booked = json(send(batch({event("in-1", "in", nine, project, "Ops"), event("out-1", "out", nine + 3600)})));
    ASSERT_EQ(booked["results"][1]["status"], "applied");
    const Json results = json(send(batch({
        event("late-1", "in", nine + 1800, project, "Ops"), // inside the booked session
        event("late-2", "in", nine - 60, project, "Ops"),   // before it: the session would span it
        event("next", "in", nine + 3600, project, "Ops"),   // where it ends: applies
    })))["results"];
    const std::string overlap = "The clock-in is earlier than the end of an earlier session.";
    EXPECT_EQ(results[0]["status"], "rejected");
    EXPECT_EQ(results[0].value("error", ""), overlap);
    EXPECT_EQ(results[1].value("error", ""), overlap);
    // A clock-in stamped exactly at the end of the booked session is allowed.
    EXPECT_EQ(results[2]["status"], "applied");
}

TEST_F(PunchBatchTest, EventsThatCannotApplyAreRejectedOneByOne) {
    const QByteArray otherProjectCookie = server.signIn(other);
    const std::int64_t notMine = projectId(otherProjectCookie);
    // Verdicts depend on order: "a" finds nothing open because "g" comes later, and "h" and "i"
    // are judged against the session "g" opens.
    const Json results = json(send(batch({
        event("a", "out", nine),                           // nothing open
        event("b", "in", nine, std::nullopt, "Ops"),       // no project
        event("c", "in", nine, notMine, "Ops"),            // not the user's project
        event("d", "in", nine, project),                   // no task
        event("e", "In", nine, project, "Ops"),            // direction texts are exact
        event("f", "in", -1, project, "Ops"),              // before 1970
        event("g", "in", nine, project, "Ops"),            // applies
        event("h", "in", nine + 60, project, "Ops"),       // already in
        event("i", "out", nine - 60),                      // before its clock-in
        event("j", "in", nine, project, std::string(501, 't').c_str()), // task too long
    })))["results"];
    ASSERT_EQ(results.size(), 10u);
    // Index-aligned with the events above; an empty message means the event applied.
    const std::vector<std::string> errors = {"Not clocked in.",   "Unknown project.",
                                             "Unknown project.",  "A clock-in needs a task.",
                                             "Unknown direction.", "The punch time is out of range.",
                                             "",                  "Already clocked in.",
                                             "The clock-out is earlier than the clock-in.",
                                             "The task must be at most 500 characters."};
    for (std::size_t i = 0; i < errors.size(); ++i) {
        // Prints the event's result with any failure below, so a mismatch names its case.
        SCOPED_TRACE(results[i].dump());
        EXPECT_EQ(results[i]["status"], errors[i].empty() ? "applied" : "rejected");
        EXPECT_EQ(results[i].value("error", ""), errors[i]);
    }
    // A rejected event is not remembered: sent again once it can apply, it applies.
    EXPECT_EQ(json(send(batch({event("a", "out", nine + 600)})))["results"][0]["status"], "applied");
}

TEST_F(PunchBatchTest, AMalformedBatchIsRefusedWhole) {
    // Each body breaks one rule, and the message names the first bad field by its path, such as
    // punches[1].event_id.
    const std::vector<std::pair<QByteArray, std::string>> cases = {
        {"{}", "\"punches\" must be an array."},
        {R"({"punches":{}})", "\"punches\" must be an array."},
        {R"({"punches":[1]})", "\"punches[0]\" must be an object."},
        {batch({event("ok", "in", nine, 1, "t"), Json{{"direction", "out"}, {"at", 1}}}),
         "\"punches[1].event_id\" must be a string."},
        {batch({event("", "out", nine)}), "\"punches[0].event_id\" must not be empty."},
        {batch({Json{{"event_id", "x"}, {"direction", "out"}, {"at", "now"}}}), "\"punches[0].at\" must be a number."},
        {batch({Json{{"event_id", "x"}, {"at", 1}}}), "\"punches[0].direction\" must be a string."},
        {batch({[] {
             // A project id sent as the text "1" is refused, though the number 1 would be
             // accepted.
             Json textId = event("x", "in", nine, std::nullopt, "t");
             textId["project_id"] = "1";
             return textId;
         }()}),
         "\"punches[0].project_id\" must be a whole number."},
    };
    for (const auto& [body, message] : cases) {
        const PlainReply reply = send(body);
        EXPECT_EQ(reply.status, 400) << body.toStdString();
        EXPECT_EQ(error(reply), message) << body.toStdString();
    }
    // The event id "ok" from the fourth case is still new here, which shows the refused batch
    // applied nothing.
    EXPECT_EQ(json(send(batch({event("ok", "in", nine, project, "t")})))["results"][0]["status"], "applied")
        << "the valid first event of a refused batch was not applied";
    const Json empty = json(send(batch({})));
    // An empty batch is not an error: it gets an empty results array.
    EXPECT_EQ(empty, (Json{{"results", Json::array()}}));
}
