/*
 * Tests how the time-tracking records and server responses are read, written and compared, using
 * the shared JSONCoding decoder and encoder. A table checks that each type either reads or fails
 * as a whole. Further tests check every decoded field, snake_case and camelCase keys, and the
 * exact written bodies. Others cover a punch event's round trip, the refusal of non-finite
 * instants, and equality that treats composed and decomposed texts as the same.
 */
#include "tallyworth/api/punchevent.h"
#include "tallyworth/api/timerecords.h"
#include "tallyworth/api/timeresponses.h"

#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace tallyworth;

namespace {

template <class T> T decode(const QByteArray& json) { return wx::JSONCoding::decoder().decode<T>(json); }

// Returns true when decoding succeeds. Only DecodingError counts as failure, so any other
// exception escapes and fails the test.
template <class T> bool reads(const QByteArray& json) {
    try {
        decode<T>(json);
        return true;
    } catch (const wx::json::DecodingError&) {
        return false;
    }
}

// Encodes with the shared encoder; an EncodingError reaches the caller.
template <class T> QByteArray encode(const T& value) { return wx::JSONCoding::encoder().encode(value); }

// One table row holds a label printed on failure, the reader to try, the input, and whether the
// read should succeed.
struct ReadCase {
    const char* what;
    std::function<bool(const QByteArray&)> read;
    QByteArray json;
    bool succeeds;
};

// A complete user that the login and me cases embed as their user member.
const QByteArray user = R"({"email":"a@b.c","name":"Ann","org":"Acme","role":"staff","is_manager":false})";

// Places user between before and after; for example, before {"user": with the default after gives
// {"user":{...user...}}.
QByteArray withUser(const char* before, const char* after = "}") { return before + user + after; }

} // namespace

// A missing required member, a null or wrongly typed value, a fractional number where an integer
// is read, or one bad array element fails the whole read. Unknown keys, absent optionals and nulls
// in optionals are accepted.
TEST(TimeRecords, ReadOrFailAsAWhole) {
    // The camelCase isManager row passes, so either key spelling fills the member. An unknown
    // direction such as sideways also reads, because direction is plain text.
    const std::vector<ReadCase> cases = {
        {"user", reads<TimeUser>, user, true},
        {"user without is_manager", reads<TimeUser>, R"({"email":"a","name":"n","org":"o","role":"r"})", false},
        {"user with null name", reads<TimeUser>,
         R"({"email":"a","name":null,"org":"o","role":"r","is_manager":true})", false},
        {"user with is_manager as 1", reads<TimeUser>,
         R"({"email":"a","name":"n","org":"o","role":"r","is_manager":1})", false},
        {"user in camelCase with unknown keys", reads<TimeUser>,
         R"({"email":"a","name":"n","org":"o","role":"r","isManager":true,"team":{"x":1}})", true},
        {"project with only id and name", reads<TimeProject>, R"({"id":1,"name":"P"})", true},
        {"project with nulls in optionals", reads<TimeProject>,
         R"({"id":1,"project_code":null,"name":"P","status":null})", true},
        {"project with id as text", reads<TimeProject>, R"({"id":"1","name":"P"})", false},
        {"project with fractional id", reads<TimeProject>, R"({"id":1.5,"name":"P"})", false},
        {"project without name", reads<TimeProject>, R"({"id":1})", false},
        {"project with numeric code", reads<TimeProject>, R"({"id":1,"name":"P","project_code":7})", false},
        {"punch, open", reads<ServerPunch>, R"({"id":1,"work_date":"2024-05-06","clock_in":1.5,"status":"open"})", true},
        {"punch with null clock_out", reads<ServerPunch>,
         R"({"id":1,"work_date":"d","clock_in":1,"clock_out":null,"status":"open"})", true},
        {"punch without work_date", reads<ServerPunch>, R"({"id":1,"clock_in":1,"status":"open"})", false},
        {"punch with clock_in as text", reads<ServerPunch>,
         R"({"id":1,"work_date":"d","clock_in":"1","status":"open"})", false},
        {"punch with fractional total_minutes", reads<ServerPunch>,
         R"({"id":1,"work_date":"d","clock_in":1,"status":"closed","total_minutes":2.5})", false},
        {"login with ok false", reads<LoginResponse>, withUser(R"({"ok":false,"user":)"), true},
        {"login without ok", reads<LoginResponse>, withUser(R"({"user":)"), false},
        {"login with a user lacking is_manager", reads<LoginResponse>,
         R"({"ok":true,"user":{"email":"a","name":"n","org":"o","role":"r"}})", false},
        {"me", reads<MeResponse>, withUser(R"({"user":)"), true},
        {"me with null user", reads<MeResponse>, R"({"user":null})", false},
        {"projects, empty", reads<ProjectsResponse>, R"({"projects":[]})", true},
        {"projects with one bad element", reads<ProjectsResponse>, R"({"projects":[{"id":1,"name":"P"},{"id":2}]})",
         false},
        {"projects missing", reads<ProjectsResponse>, R"({})", false},
        {"today with null punch", reads<TodayResponse>, R"({"punch":null,"day_minutes":3,"sessions":1})", true},
        {"today without punch", reads<TodayResponse>, R"({"day_minutes":3,"sessions":1})", true},
        {"today without day_minutes", reads<TodayResponse>, R"({"sessions":1})", false},
        {"today without sessions", reads<TodayResponse>, R"({"day_minutes":3})", false},
        {"today with late as text", reads<TodayResponse>, R"({"day_minutes":3,"sessions":1,"late":"yes"})", false},
        {"today with a punch lacking work_date", reads<TodayResponse>,
         R"({"punch":{"id":1,"clock_in":1,"status":"open"},"day_minutes":3,"sessions":1})", false},
        {"punch answer", reads<PunchResponse>,
         R"({"punch":{"id":1,"work_date":"d","clock_in":1,"status":"open"}})", true},
        {"punch answer without punch", reads<PunchResponse>, R"({"ok":true})", false},
        {"batch with results", reads<BatchResponse>,
         R"({"results":[{"event_id":"e","status":"applied","punch_id":4},{"event_id":"f","status":"rejected","error":"x"}]})",
         true},
        {"batch result without status", reads<BatchResponse>, R"({"results":[{"event_id":"e"}]})", false},
        {"batch not an array", reads<BatchResponse>, R"({"results":{}})", false},
        {"error body", reads<ServerErrorBody>, R"({"error":"Already clocked in."})", true},
        {"error body with error as number", reads<ServerErrorBody>, R"({"error":409})", false},
        {"error body that is an array", reads<ServerErrorBody>, R"([{"error":"x"}])", false},
        {"event without project and task", reads<PunchEvent>, R"({"event_id":"e","direction":"in","at":1})", true},
        {"event with an unknown direction", reads<PunchEvent>, R"({"event_id":"e","direction":"sideways","at":1})",
         true},
        {"event without at", reads<PunchEvent>, R"({"event_id":"e","direction":"in"})", false},
        {"event with null event_id", reads<PunchEvent>, R"({"event_id":null,"direction":"in","at":1})", false},
    };
    // The label on each failing expectation names the row, since the loop gives no other position.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.json), c.succeeds) << c.what;
}

TEST(TimeRecords, ReadEveryField) {
    // The punch sets every member and adds a negative id, fractional instants and an unknown extra
    // key, which is ignored.
    const auto today = decode<TodayResponse>(
        R"({"punch":{"id":-7,"work_date":"2024-05-06","clock_in":1714980000.25,"clock_out":1714983600.5,
            "break_minutes":5,"total_minutes":55,"status":"closed","project_id":3,"task":"Docs","extra":[1]},
            "day_minutes":55,"sessions":2,"late":true})");
    // ASSERT stops the test before *today.punch could read an empty optional.
    ASSERT_TRUE(today.punch);
    // Members in order: id, work date, clock in, clock out, break, total, status, project, task.
    EXPECT_EQ(*today.punch, (ServerPunch{-7, u"2024-05-06"_s, 1714980000.25, 1714983600.5, 5, 55, u"closed"_s, 3,
                                         u"Docs"_s}));
    EXPECT_EQ(today.dayMinutes, 55);
    EXPECT_EQ(today.sessions, 2);
    // late reads as present here, while the table's passing today rows omit it.
    EXPECT_EQ(today.late, true);

    // ok reads as given; the table shows that ok false still reads.
    const auto login = decode<LoginResponse>(withUser(R"({"ok":true,"user":)"));
    EXPECT_TRUE(login.ok);
    EXPECT_EQ(login.user, (TimeUser{u"a@b.c"_s, u"Ann"_s, u"Acme"_s, u"staff"_s, false}));

    const auto batch = decode<BatchResponse>(
        R"({"results":[{"event_id":"e1","status":"duplicate","punch_id":9},{"event_id":"e2","status":"rejected","error":"No"}]})");
    ASSERT_EQ(batch.results.size(), 2);
    EXPECT_EQ(batch.results[0].eventId, u"e1"_s);
    EXPECT_EQ(batch.results[0].status, u"duplicate"_s);
    EXPECT_EQ(batch.results[0].punchId, 9);
    // Absent optional members read as empty: the duplicate result has no error, and the rejected
    // one has no punch id.
    EXPECT_FALSE(batch.results[0].error);
    EXPECT_EQ(batch.results[1].error, u"No"_s);
    EXPECT_FALSE(batch.results[1].punchId);

    const auto projects = decode<ProjectsResponse>(R"({"projects":[{"id":2,"project_code":"","name":"B"}]})");
    ASSERT_EQ(projects.projects.size(), 1);
    // An empty project_code stays an empty string rather than absent, and the missing status reads
    // as nullopt.
    EXPECT_EQ(projects.projects[0], (TimeProject{2, u""_s, u"B"_s, std::nullopt}));
}

TEST(TimeRecords, CamelCaseKeysFromTheServiceMatchToo) {
    // camelCase keys fill the same members as snake_case, and a null clockOut reads as absent.
    const auto today = decode<TodayResponse>(
        R"({"dayMinutes":12,"sessions":1,"punch":{"id":1,"workDate":"d","clockIn":2,"clockOut":null,"status":"open","projectId":5}})");
    EXPECT_EQ(today.dayMinutes, 12);
    ASSERT_TRUE(today.punch);
    EXPECT_EQ(today.punch->workDate, u"d"_s);
    EXPECT_EQ(today.punch->projectId, 5);
    EXPECT_FALSE(today.punch->clockOut);
}

// Absent optionals are left out rather than written as null, and members come in a fixed order. A
// whole-number instant is written as 10.0, while the integer project id stays 3.
TEST(TimeRecords, WrittenBodiesHoldExactlyTheirMembers) {
    EXPECT_EQ(encode(ClockInBody{42, u"Write docs"_s, std::nullopt}),
              QByteArray(R"({"project_id":42,"task":"Write docs"})"));
    EXPECT_EQ(encode(ClockInBody{42, u"Docs"_s, u"e-1"_s}),
              QByteArray(R"({"project_id":42,"task":"Docs","event_id":"e-1"})"));
    // A clock-out with no event id writes an empty object.
    EXPECT_EQ(encode(ClockOutBody{std::nullopt}), QByteArray("{}"));
    EXPECT_EQ(encode(ClockOutBody{u"e-2"_s}), QByteArray(R"({"event_id":"e-2"})"));
    EXPECT_EQ(encode(ServerErrorBody{u"Rejected"_s}), QByteArray(R"({"error":"Rejected"})"));
    EXPECT_EQ(encode(PunchEvent{u"e-1"_s, u"out"_s, 1714980000.5, std::nullopt, std::nullopt}),
              QByteArray(R"({"event_id":"e-1","direction":"out","at":1714980000.5})"));
    EXPECT_EQ(encode(PunchEvent{u"e-2"_s, u"in"_s, 10, 3, u"Ops"_s}),
              QByteArray(R"({"event_id":"e-2","direction":"in","at":10.0,"project_id":3,"task":"Ops"})"));
}

TEST(TimeRecords, PunchEventRoundTripsAndRefusesNonFiniteInstants) {
    // A fractional instant, a negative project id and non-ASCII text must survive encoding and
    // then decoding unchanged.
    const PunchEvent event{u"9F1C"_s, u"in"_s, 1714980000.123456, -2, u"Café ☕"_s};
    EXPECT_EQ(decode<PunchEvent>(encode(event)), event);
    // JSON has no infinity or NaN, so encoding either instant throws.
    for (double at : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(encode(PunchEvent{u"e"_s, u"in"_s, at, std::nullopt, std::nullopt}), wx::json::EncodingError);
}

TEST(TimeRecords, EqualityComparesEveryFieldWithCanonicalTexts) {
    // A composed é and an e with a combining accent compare equal, so texts are compared in one
    // canonical form. An absent optional still differs from an empty string.
    const QString composed = u"Caf\u00e9"_s;
    const QString decomposed = u"Cafe\u0301"_s;
    EXPECT_EQ((TimeUser{composed, u"n"_s, u"o"_s, u"r"_s, true}), (TimeUser{decomposed, u"n"_s, u"o"_s, u"r"_s, true}));
    EXPECT_NE((TimeUser{u"a"_s, u"n"_s, u"o"_s, u"r"_s, true}), (TimeUser{u"a"_s, u"n"_s, u"o"_s, u"r"_s, false}));
    EXPECT_NE((TimeProject{1, std::nullopt, u"P"_s, std::nullopt}), (TimeProject{1, u""_s, u"P"_s, std::nullopt}));
    EXPECT_EQ((TimeProject{1, composed, u"P"_s, std::nullopt}), (TimeProject{1, decomposed, u"P"_s, std::nullopt}));
    EXPECT_NE((TimeProject{1, std::nullopt, u"P"_s, std::nullopt}), (TimeProject{2, std::nullopt, u"P"_s, std::nullopt}));

    // An open punch with every optional absent. Each change below sets one member, and a changed
    // optional becomes present, so each change must make the punches unequal.
    const ServerPunch open{1, u"d"_s, 5.0, std::nullopt, std::nullopt, std::nullopt, u"open"_s, std::nullopt, std::nullopt};
    EXPECT_EQ(open, (ServerPunch{1, u"d"_s, 5.0, std::nullopt, std::nullopt, std::nullopt, u"open"_s, std::nullopt, std::nullopt}));
    const std::vector<std::pair<const char*, std::function<void(ServerPunch&)>>> changes = {
        {"id", [](ServerPunch& p) { p.id = 2; }},
        {"workDate", [](ServerPunch& p) { p.workDate = u"e"_s; }},
        {"clockIn", [](ServerPunch& p) { p.clockIn = 5.5; }},
        {"clockOut", [](ServerPunch& p) { p.clockOut = 6.0; }},
        {"breakMinutes", [](ServerPunch& p) { p.breakMinutes = 0; }},
        {"totalMinutes", [](ServerPunch& p) { p.totalMinutes = 0; }},
        {"status", [](ServerPunch& p) { p.status = u"closed"_s; }},
        {"projectId", [](ServerPunch& p) { p.projectId = 3; }},
        {"task", [](ServerPunch& p) { p.task = u""_s; }},
    };
    for (const auto& [field, change] : changes) {
        ServerPunch changed = open;
        change(changed);
        EXPECT_NE(open, changed) << field;
    }
    // The tasks differ only in composition, so the punches stay equal.
    ServerPunch otherTask = open;
    otherTask.task = decomposed;
    ServerPunch sameTask = open;
    sameTask.task = composed;
    EXPECT_EQ(otherTask, sameTask);

    // Changing the instant or removing the project id makes the events unequal.
    const PunchEvent event{u"e"_s, u"in"_s, 1.0, 2, std::nullopt};
    EXPECT_EQ(event, (PunchEvent{u"e"_s, u"in"_s, 1.0, 2, std::nullopt}));
    EXPECT_NE(event, (PunchEvent{u"e"_s, u"in"_s, 1.5, 2, std::nullopt}));
    EXPECT_NE(event, (PunchEvent{u"e"_s, u"in"_s, 1.0, std::nullopt, std::nullopt}));
}
