/*
 * Tests JSONCoding's decoder on Sample. It reads snake_case or camelCase keys, treats null
 * optionals as absent, and ignores unknown keys. For bad input it throws a DecodingError whose
 * description names the problem and the camelCase path to it. The tests cover whole-number range
 * checks, malformed text, duplicate keys, date forms and enum texts. The last test shows what a
 * plain JSONDecoder does without those strategies. Most inputs are built by editing validSample
 * through the helpers below.
 */
#include "jsoncoding_fixtures.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using fixtures::Sample;
using wx::json::DecodingError;

namespace {

// A complete, valid Sample that leaves nickName and extra out and carries an unknown nested
// member, to show that extra keys are skipped.
const char* validSample = R"({"project_id": 7, "display_name": "Ada", "is_manager": true, "ratio": 0.5,
    "created_at": "2024-03-09T07:05:02.045Z", "mood": "weekOff", "items": [{"name": "a", "count": 2}],
    "unknown_key": {"deep": [1, 2, 3]}})";

Sample decodeSample(const QByteArray& text) {
    return wx::JSONCoding::decoder().decode<Sample>(text);
}

// The description of the DecodingError thrown for text, or "" when it decodes.
QString failure(const QByteArray& text) {
    // An empty description marks success, so callers can tell the two outcomes apart by isEmpty.
    try {
        decodeSample(text);
        return {};
    } catch (const DecodingError& error) {
        return error.description();
    }
}

// The sample with member added, or in place of the sample's member of that key.
QByteArray withMember(const char* member) {
    // ordered_json keeps the key order, and assigning to an existing key replaces its value in
    // place, so the result never repeats a key.
    auto sample = nlohmann::ordered_json::parse(validSample);
    const auto added = nlohmann::ordered_json::parse("{" + std::string(member) + "}");
    for (const auto& [key, value] : added.items())
        sample[key] = value;
    return QByteArray::fromStdString(sample.dump());
}

// The sample with member written after its own members, whatever their keys.
QByteArray withMemberAppended(const char* member) {
    // Dropping the closing brace and appending raw text can repeat a key already present, which
    // withMember cannot do.
    QByteArray text(validSample);
    text.chop(1);
    return text + ", " + member + "}";
}

} // namespace

TEST(JSONDecoding, ReadsEveryKindOfFieldFromSnakeCaseKeys) {
    const Sample s = decodeSample(validSample);
    EXPECT_EQ(s.projectId, 7);
    EXPECT_EQ(s.displayName, u"Ada"_s);
    EXPECT_TRUE(s.isManager);
    EXPECT_EQ(s.ratio, 0.5);
    EXPECT_EQ(wx::JSONCoding::iso8601Fractional.format(s.createdAt), u"2024-03-09T07:05:02.045Z"_s);
    EXPECT_EQ(s.mood, fixtures::Mood::weekOff);
    EXPECT_EQ(s.nickName, std::nullopt);
    ASSERT_EQ(s.items.size(), 1);
    EXPECT_EQ(s.items[0].count, 2);
    EXPECT_EQ(s.extra, std::nullopt);
}

// camelCase and snake_case keys are both accepted, even mixed in one object, and an explicit null
// fills an optional field as absent.
TEST(JSONDecoding, AcceptsCamelCaseKeysAndTreatsNullOptionalsAsAbsent) {
    const Sample s = decodeSample(R"({"projectId": 1, "displayName": "B", "isManager": false, "ratio": 2,
        "createdAt": "2024-03-09T07:05:02Z", "mood": "calm", "nick_name": null, "items": [], "extra": null})");
    EXPECT_EQ(s.projectId, 1);
    EXPECT_EQ(s.ratio, 2.0);
    EXPECT_EQ(s.nickName, std::nullopt);
    EXPECT_EQ(s.extra, std::nullopt);
}

TEST(JSONDecoding, FailsTheWholeRecordForBadRequiredFields) {
    struct Case {
        QByteArray text;
        QString expectedStart;
    };
    // The first failing field in declaration order is reported: with is_manager set to 1, the
    // error is about is_manager even though ratio and later fields are missing. The missing-key
    // message uses the camelCase field name. Integers beyond the 64-bit range, including 2^63 and
    // -2^63 minus 1, give messages starting with "Number". An empty expectedStart checks only that
    // decoding fails.
    const std::vector<Case> cases = {
        {R"({"display_name": "x", "is_manager": true, "ratio": 1, "created_at": "2024-03-09T07:05:02Z", "mood": "calm", "items": []})",
         u"No value for key \"projectId\""_s},
        {withMember(R"("project_id": null)"), u""_s}, // a null required field
        {R"({"project_id": 1.5})", u"Expected a whole number but found 1.5"_s},
        {R"({"project_id": "7"})", u"Expected a whole number but found a string"_s},
        {R"({"project_id": 99999999999999999999})", u"Number"_s},
        {R"({"project_id": 9223372036854775808})", u"Number"_s},
        {R"({"project_id": -9223372036854775809})", u"Number"_s},
        {R"({"project_id": 1e300})", u"Number"_s},
        {R"([1, 2])", u"Expected an object but found an array"_s},
        {R"({"project_id": 1, "display_name": "x", "is_manager": 1})", u"Expected true or false but found a number"_s},
        {R"({"project_id": 1, "display_name": null})", u"Expected a string but found null"_s},
    };
    for (const auto& c : cases) {
        const QString description = failure(c.text);
        if (c.expectedStart.isEmpty())
            EXPECT_FALSE(description.isEmpty()) << c.text.toStdString();
        else
            EXPECT_TRUE(description.startsWith(c.expectedStart))
                << c.text.toStdString() << " gave: " << description.toStdString();
    }
}

TEST(JSONDecoding, NamesWhereTheFailureIs) {
    // The path joins nested field names with dots and shows list positions in brackets.
    const QString description = failure(withMember(R"("extra": {"name": 3})"));
    EXPECT_EQ(description, u"Expected a string but found a number (at extra.name)"_s);
    const QString inList = failure(withMember(R"("items": [{"name": "a"}, {"count": 1}])"));
    EXPECT_EQ(inList, u"No value for key \"name\" (at items[1])"_s);
}

TEST(JSONDecoding, WholeNumbersAtTheEdgesOfTheRange) {
    auto decodeInt = [](const QByteArray& text) { return wx::JSONCoding::decoder().decode<std::int64_t>(text); };
    // Both 64-bit limits decode exactly, and 5.0 counts as whole. 9.3e18 is above the maximum of
    // 9223372036854775807.
    EXPECT_EQ(decodeInt("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(decodeInt("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(decodeInt("5.0"), 5);
    EXPECT_THROW(decodeInt("9.3e18"), DecodingError);
    EXPECT_THROW(decodeInt("9007199254740993.0"), DecodingError); // not exact as a double
}

TEST(JSONDecoding, MalformedInputIsADecodingErrorNeverACrash) {
    // Each input must give a DecodingError rather than a crash, including 100000 nested brackets
    // and text after a complete value.
    const std::vector<QByteArray> inputs = {
        "",
        "{",
        "{\"project_id\": }",
        "nul",
        QByteArray("{\"display_name\": \"\xff\xfe\"}"),     // invalid UTF-8
        QByteArray("{\"display_name\": \"\xc3\"}"),         // truncated sequence
        QByteArray(1, '\0'),
        QByteArray(100000, '['),                            // deep nesting
        "{\"a\": 1} trailing",
        "1e99999",
    };
    for (const auto& input : inputs) {
        const QString description = failure(input);
        // left(40) keeps the failure message short for the 100000-byte input.
        EXPECT_FALSE(description.isEmpty()) << input.left(40).toStdString();
    }
    EXPECT_TRUE(failure("").startsWith(u"The given data was not valid JSON"_s));
}

TEST(JSONDecoding, AnObjectThatNamesAKeyTwiceIsRefused) {
    // A repeated key is refused at the top level, inside list elements, and deep inside an unknown
    // member that is never decoded.
    const std::vector<QByteArray> inputs = {
        withMemberAppended(R"("display_name": "Eve")"),
        withMemberAppended(R"("unknown_key": 1)"),
        R"({"items": [{"name": "a", "name": "b", "count": 1}]})",
        R"({"unknown_key": {"deep": {"x": 1, "x": 1}}})",
    };
    for (const auto& input : inputs)
        EXPECT_TRUE(failure(input).contains(u"appears twice"_s)) << input.toStdString();
    // The same key in two objects, and a key equal to a value, are fine.
    const Sample s = decodeSample(withMember(R"("other": {"display_name": "display_name"})"));
    EXPECT_EQ(s.displayName, u"Ada"_s);
}

TEST(JSONDecoding, DatesNeedAStringInOneOfTheTwoForms) {
    struct Case {
        const char* member;
        QString expected;
    };
    // A date must be a string in the fractional or plain ISO form, and the error path still names
    // createdAt.
    const std::vector<Case> cases = {
        {R"("created_at": "2024-03-09")", u"Unrecognized date format: 2024-03-09 (at createdAt)"_s},
        {R"("created_at": "yesterday")", u"Unrecognized date format: yesterday (at createdAt)"_s},
        {R"("created_at": 12345)", u"Expected a date string but found a number (at createdAt)"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(withMember(c.member)), c.expected) << c.member;
    // An offset date is accepted, so an empty description is expected.
    EXPECT_EQ(failure(withMember(R"("created_at": "2024-03-09T07:05:02+01:00")")), u""_s);
}

TEST(JSONDecoding, EnumerationsAcceptOnlyTheirRawTexts) {
    // Raw values match case-sensitively: weekoff is not weekOff.
    EXPECT_EQ(failure(withMember(R"("mood": "weekoff")")),
              u"Cannot initialize from invalid raw value \"weekoff\" (at mood)"_s);
}

TEST(JSONDecoding, DefaultKeysAndDatesWithoutAStrategy) {
    const wx::JSONDecoder plain;
    // A plain decoder still ignores the extra key.
    const auto inner = plain.decode<fixtures::Inner>(R"({"name": "n", "count": 3, "extra_key": 1})");
    EXPECT_EQ(inner, (fixtures::Inner{u"n"_s, 3}));
    // Without key conversion a snake_case key does not match the field.
    EXPECT_THROW(plain.decode<Sample>(R"({"project_id": 1})"), DecodingError);
    // Without a date strategy, a bare number is read as seconds counted from an instant 978307200
    // seconds after 1970.
    EXPECT_EQ(plain.decode<wx::Date>("0"), wx::dateFromSecondsSince1970(978307200.0));
}
