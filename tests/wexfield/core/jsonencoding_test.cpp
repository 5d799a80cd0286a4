/*
 * Tests JSONCoding's encoder on the fixture records, plus text equality between records. Output is
 * compact, uses snake_case keys in fields() order, leaves out empty optionals, and writes dates
 * with millisecond fractions. Encoding refuses non-finite numbers, and a round trip keeps dates
 * only to the millisecond.
 */
#include "jsoncoding_fixtures.h"
#include "wexfield/core/jsoncoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono;
using fixtures::Inner;
using fixtures::Sample;

namespace {
Sample sample() {
    Sample s;
    s.projectId = 42;
    s.displayName = u"Zoë"_s;
    s.isManager = true;
    s.ratio = 0.25;
    // The 300 µs beyond the millisecond shows the truncation checked below.
    s.createdAt = wx::Date{sys_days{2024y / 3 / 9} + 7h + 5min + 2s + 45ms + 300us};
    s.mood = fixtures::Mood::weekOff;
    s.items = {Inner{u"a"_s, std::nullopt}};
    return s;
}
} // namespace

TEST(JSONEncoding, WritesSnakeCaseKeysInFieldOrderAndLeavesOutAbsentOptionals) {
    const QByteArray text = wx::JSONCoding::encoder().encode(sample());
    // nickName, extra and the item's count are empty, so they are absent from the output. Zoë is
    // written as raw UTF-8.
    EXPECT_EQ(text, QByteArray(R"({"project_id":42,"display_name":"Zoë","is_manager":true,"ratio":0.25,)"
                               R"("created_at":"2024-03-09T07:05:02.045Z","mood":"weekOff","items":[{"name":"a"}]})"));
}

TEST(JSONEncoding, RoundTripKeepsTheInstantToTheMillisecond) {
    const Sample original = sample();
    const Sample back = wx::JSONCoding::decoder().decode<Sample>(wx::JSONCoding::encoder().encode(original));
    // 45 ms 300 µs comes back as 45 ms, so the expected value is the floor of the original.
    EXPECT_EQ(back.createdAt, floor<milliseconds>(original.createdAt));
    Sample expected = original;
    expected.createdAt = floor<milliseconds>(original.createdAt);
    EXPECT_EQ(back, expected);
}

TEST(JSONEncoding, RefusesNumbersThatAreNotFinite) {
    Sample s = sample();
    // JSON has no form for infinity or NaN, so each of these throws EncodingError.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        s.ratio = bad;
        EXPECT_THROW(wx::JSONCoding::encoder().encode(s), wx::json::EncodingError);
    }
}

TEST(JSONEncoding, MapKeysAreConvertedLikeFieldNames) {
    const QMap<QString, QString> body{{u"email"_s, u"a@b"_s}, {u"userName"_s, u"x"_s}};
    // Map keys go through the same snake_case conversion as field names, so userName becomes
    // user_name. An empty map encodes as {}.
    EXPECT_EQ(wx::JSONCoding::encoder().encode(body), QByteArray(R"({"email":"a@b","user_name":"x"})"));
    EXPECT_EQ(wx::JSONCoding::encoder().encode(QMap<QString, QString>{}), QByteArray("{}"));
}

TEST(RecordEquality, TextsCompareByCanonicalEquivalence) {
    // The composed ë and e followed by a combining diaeresis are canonically equivalent, so the
    // records compare equal. Dropping the mark, or comparing nullopt with 0, makes them differ.
    const Inner composed{u"Zo\u00EB"_s, 1};
    const Inner decomposed{u"Zoe\u0308"_s, 1};
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed, (Inner{u"Zoe"_s, 1}));
    EXPECT_NE((Inner{u"a"_s, std::nullopt}), (Inner{u"a"_s, 0}));
}
