/*
 * Tests Punch and AttendanceStatus raw texts, Punch's JSON form and the equality of Punch and
 * AttendanceDay. A local encoder and decoder keep field names as declared while writing dates as
 * the wire does, so key order, omitted coordinates and decoding failures can be checked apart from
 * key conversion. A separate test then runs the wire coder itself to show the converted keys.
 * Decoding must fail with json::DecodingError for any missing, null or unrecognized required
 * value.
 */
#include "wexfield/core/jsoncoding.h"
#include "wexfield/domain/attendanceday.h"
#include "wexfield/domain/attendancestatus.h"
#include "wexfield/domain/punch.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using wx::AttendanceDay;
using wx::AttendanceStatus;
using wx::Punch;
using Direction = wx::Punch::Direction;

namespace {

// 09:00 UTC on a fixed day, the instant the expected JSON below writes as T09:00:00.000Z.
const wx::Date nineAM{sys_days{2024y / 5 / 6} + 9h};

// Keys exactly as the record names them, dates as the wire writes them.
wx::JSONEncoder unconvertedKeysEncoder() {
    wx::JSONEncoder encoder;
    // Only the date strategy is set, so dates take the wire form while keys stay as declared.
    encoder.dateEncodingStrategy = [](wx::Date d, const wx::json::CodingPath& p) {
        return wx::JSONCoding::encodeDate(d, p);
    };
    return encoder;
}

wx::JSONDecoder unconvertedKeysDecoder() {
    wx::JSONDecoder decoder;
    decoder.dateDecodingStrategy = [](const wx::json::Value& v, const wx::json::CodingPath& p) {
        return wx::JSONCoding::decodeDate(v, p);
    };
    return decoder;
}

// Throws json::DecodingError when the text cannot be read as a Punch.
Punch decodePunch(const char* json) {
    return unconvertedKeysDecoder().decode<Punch>(QByteArray(json));
}

} // namespace

// Raw texts match exactly: case, surrounding spaces and extra letters all give no value.
TEST(PunchDirection, IsBuiltOnlyFromItsExactRawTexts) {
    const std::vector<std::pair<QString, std::optional<Direction>>> cases{
        {u"in"_s, Direction::in}, {u"out"_s, Direction::out}, {u"In"_s, std::nullopt},
        {u"IN"_s, std::nullopt},  {u"Out"_s, std::nullopt},   {u"OUT"_s, std::nullopt},
        {u""_s, std::nullopt},    {u" in"_s, std::nullopt},   {u"inn"_s, std::nullopt}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(wx::fromRawText<Direction>(text), expected);
    }
    EXPECT_EQ(wx::rawText(Direction::in), u"in"_s);
    EXPECT_EQ(wx::rawText(Direction::out), u"out"_s);
}

TEST(AttendanceStatusText, IsBuiltOnlyFromItsExactRawTexts) {
    // Each known text also round-trips through rawText back to the same spelling.
    const std::vector<std::pair<QString, std::optional<AttendanceStatus>>> cases{
        {u"present"_s, AttendanceStatus::present},
        {u"absent"_s, AttendanceStatus::absent},
        {u"leave"_s, AttendanceStatus::leave},
        {u"holiday"_s, AttendanceStatus::holiday},
        {u"weekOff"_s, AttendanceStatus::weekOff},
        {u"weekoff"_s, std::nullopt},
        {u"WEEKOFF"_s, std::nullopt},
        {u"Present"_s, std::nullopt},
        {u"week_off"_s, std::nullopt},
        {u""_s, std::nullopt}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(wx::fromRawText<AttendanceStatus>(text), expected);
        if (expected) {
            EXPECT_EQ(wx::rawText(*expected), text);
        }
    }
}

// Keys come out in declared order and an absent coordinate is left out rather than written as
// null; dates carry milliseconds even when zero.
TEST(PunchJSON, WritesItsKeysInOrderAndLeavesOutAbsentCoordinates) {
    const Punch bare(u"e-1"_s, Direction::in, nineAM);
    EXPECT_EQ(unconvertedKeysEncoder().encode(bare),
              QByteArray(R"({"eventID":"e-1","direction":"in","at":"2024-05-06T09:00:00.000Z"})"));

    const Punch located(u"e-2"_s, Direction::out, nineAM, 52.5, -1.25);
    EXPECT_EQ(unconvertedKeysEncoder().encode(located),
              QByteArray(R"({"eventID":"e-2","direction":"out","at":"2024-05-06T09:00:00.000Z",)"
                         R"("latitude":52.5,"longitude":-1.25})"));

    // A whole-number double keeps its decimal point, so 10.0 is not written as 10.
    const Punch latitudeOnly(u"e-3"_s, Direction::in, nineAM, 10.0, std::nullopt);
    EXPECT_EQ(
        unconvertedKeysEncoder().encode(latitudeOnly),
        QByteArray(
            R"({"eventID":"e-3","direction":"in","at":"2024-05-06T09:00:00.000Z","latitude":10.0})"));
}

// The wire coder turns eventID into event_id and keeps the 250 ms fraction of the instant.
TEST(PunchJSON, TheWireCoderAppliesItsKeyConversion) {
    const Punch located(u"e-2"_s, Direction::out, nineAM + 250ms, 52.5, -1.25);
    EXPECT_EQ(wx::JSONCoding::encoder().encode(located),
              QByteArray(R"({"event_id":"e-2","direction":"out","at":"2024-05-06T09:00:00.250Z",)"
                         R"("latitude":52.5,"longitude":-1.25})"));
}

// The second punch keeps a longitude of 0.0 with no latitude, so a zero value must survive as
// present and not be read back as absent.
TEST(PunchJSON, RoundTripsEveryField) {
    for (const Punch& punch : {Punch(u"e-2"_s, Direction::out, nineAM + 250ms, 52.5, -1.25),
                               Punch(u"e-3"_s, Direction::in, nineAM, std::nullopt, 0.0)}) {
        EXPECT_EQ(unconvertedKeysDecoder().decode<Punch>(unconvertedKeysEncoder().encode(punch)),
                  punch);
    }
}

// Dates without a fraction are also accepted, and unknown keys such as "extra" are ignored.
TEST(PunchJSON, MissingOrNullCoordinatesReadAsAbsent) {
    const Punch expected(u"e"_s, Direction::in, nineAM);
    EXPECT_EQ(decodePunch(R"({"eventID":"e","direction":"in","at":"2024-05-06T09:00:00Z"})"),
              expected);
    EXPECT_EQ(decodePunch(R"({"eventID":"e","direction":"in","at":"2024-05-06T09:00:00Z",)"
                          R"("latitude":null,"longitude":null,"extra":1})"),
              expected);
}

// An optional coordinate of the wrong type fails as well, rather than being read as absent.
TEST(PunchJSON, AMissingNullOrUnknownRequiredValueFailsTheRead) {
    const char* cases[] = {
        R"({"direction":"in","at":"2024-05-06T09:00:00Z"})",
        R"({"eventID":null,"direction":"in","at":"2024-05-06T09:00:00Z"})",
        R"({"eventID":"e","at":"2024-05-06T09:00:00Z"})",
        R"({"eventID":"e","direction":null,"at":"2024-05-06T09:00:00Z"})",
        R"({"eventID":"e","direction":"IN","at":"2024-05-06T09:00:00Z"})",
        R"({"eventID":"e","direction":"in"})",
        R"({"eventID":"e","direction":"in","at":null})",
        R"({"eventID":"e","direction":"in","at":"2024-05-06T09:00:00Z","latitude":"north"})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodePunch(json), wx::json::DecodingError);
    }
}

// Each difference is checked in both directions, so equality must be symmetric down to a
// nanosecond and to whether a coordinate is present.
TEST(PunchEquality, ComparesEveryFieldAndCoordinatePresence) {
    const Punch base(u"e"_s, Direction::in, nineAM, 1.0, 2.0);
    EXPECT_EQ(base, Punch(u"e"_s, Direction::in, nineAM, 1.0, 2.0));
    const std::vector<std::pair<const char*, Punch>> different{
        {"event id", Punch(u"f"_s, Direction::in, nineAM, 1.0, 2.0)},
        {"direction", Punch(u"e"_s, Direction::out, nineAM, 1.0, 2.0)},
        {"instant", Punch(u"e"_s, Direction::in, nineAM + 1ns, 1.0, 2.0)},
        {"latitude value", Punch(u"e"_s, Direction::in, nineAM, 1.5, 2.0)},
        {"latitude absent", Punch(u"e"_s, Direction::in, nineAM, std::nullopt, 2.0)},
        {"longitude absent", Punch(u"e"_s, Direction::in, nineAM, 1.0, std::nullopt)},
    };
    for (const auto& [what, other] : different) {
        SCOPED_TRACE(what);
        EXPECT_NE(base, other);
        EXPECT_NE(other, base);
    }
}

// Punch order counts, so the same punches in another order make a different day.
TEST(AttendanceDayEquality, ComparesPunchesInOrderAndEveryFlag) {
    const Punch first(u"a"_s, Direction::in, nineAM);
    const Punch second(u"b"_s, Direction::out, nineAM + 1h);
    const AttendanceDay day({first, second}, false, false, false);
    EXPECT_EQ(day, AttendanceDay({first, second}, false, false, false));
    const std::vector<std::pair<const char*, AttendanceDay>> different{
        {"punch order", AttendanceDay({second, first}, false, false, false)},
        {"fewer punches", AttendanceDay({first}, false, false, false)},
        {"approved leave", AttendanceDay({first, second}, true, false, false)},
        {"holiday", AttendanceDay({first, second}, false, true, false)},
        {"week off", AttendanceDay({first, second}, false, false, true)},
    };
    for (const auto& [what, other] : different) {
        SCOPED_TRACE(what);
        EXPECT_NE(day, other);
    }
}
