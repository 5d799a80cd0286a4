/*
 * Tests the key conversions between camelCase field names and snake_case JSON keys, including
 * acronyms, digits and edge underscores. The conversion is not reversible in general: only plain
 * camelCase names survive a round trip.
 */
#include "wexfield/core/json/keyconversion.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace wx::json;

TEST(KeyConversion, ToSnakeCase) {
    // A run of capitals is one word, and its last capital starts a new word when lowercase
    // follows, so URLValue becomes url_value. Digits stay with the preceding word, and leading or
    // trailing underscores are kept.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"projectId"_s, u"project_id"_s},
        {u"isManager"_s, u"is_manager"_s},
        {u"eventID"_s, u"event_id"_s},
        {u"myURLProperty"_s, u"my_url_property"_s},
        {u"URL"_s, u"url"_s},
        {u"URLValue"_s, u"url_value"_s},
        {u"simple"_s, u"simple"_s},
        {u"_leading"_s, u"_leading"_s},
        {u"__privateValue"_s, u"__private_value"_s},
        {u"trailingValue_"_s, u"trailing_value_"_s},
        {u"dayMinutes"_s, u"day_minutes"_s},
        {u"utf8String"_s, u"utf8_string"_s},
        {u""_s, u""_s},
        {u"_"_s, u"_"_s},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(convertToSnakeCase(name), key) << name.toStdString();
}

TEST(KeyConversion, FromSnakeCase) {
    // Words are split on underscores. The first word is lowercased and each later word is
    // capitalized with the rest lowercased, so event_ID becomes eventId. Text without an
    // underscore is left unchanged. Inner runs of underscores collapse, while leading, trailing
    // and all-underscore keys keep theirs.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"project_id"_s, u"projectId"_s},
        {u"is_manager"_s, u"isManager"_s},
        {u"event_id"_s, u"eventId"_s},
        {u"event_ID"_s, u"eventId"_s},
        {u"dayMinutes"_s, u"dayMinutes"_s}, // no underscore: unchanged
        {u"Name"_s, u"Name"_s},
        {u"_leading_key"_s, u"_leadingKey"_s},
        {u"trailing_key__"_s, u"trailingKey__"_s},
        {u"a__b"_s, u"aB"_s},
        {u"___"_s, u"___"_s},
        {u"MY_VALUE"_s, u"myValue"_s},
    };
    for (const auto& [key, name] : cases)
        EXPECT_EQ(convertFromSnakeCase(key), name) << key.toStdString();
}

TEST(KeyConversion, RoundTripOfPlainCamelCaseNames) {
    // Names with capital runs fail to round-trip: eventID becomes event_id, which then becomes
    // eventId.
    for (const QString& name : {u"projectId"_s, u"clockOut"_s, u"breakMinutes"_s, u"workDate"_s})
        EXPECT_EQ(convertFromSnakeCase(convertToSnakeCase(name)), name);
}
