/*
 * Shared records for the JSON coding tests. Each record's static fields() returns a tuple pairing
 * a camelCase name with a member pointer. The encoder, the decoder and fieldsEqual walk that
 * tuple, so its order decides both the encoded key order and the reading order. Mood converts to
 * text through a TextEnumCases specialization.
 */
#pragma once

#include "wexfield/core/date.h"
#include "wexfield/core/record.h"
#include "wexfield/core/textenum.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Small records that exercise every kind of field the coders know.
namespace fixtures {

// weekOff keeps an uppercase letter so the decoding tests can show that raw texts must match case
// exactly.
enum class Mood { calm, weekOff };
} // namespace fixtures

// Each case maps to the only text the coders write or accept for it.
template <> struct wx::TextEnumCases<fixtures::Mood> {
    static constexpr std::array cases{std::pair{fixtures::Mood::calm, std::string_view("calm")},
                                      std::pair{fixtures::Mood::weekOff, std::string_view("weekOff")}};
};

namespace fixtures {

struct Inner {
    QString name;
    std::optional<std::int64_t> count;
    static constexpr auto fields() { return std::tuple{wx::field("name", &Inner::name), wx::field("count", &Inner::count)}; }
    // Equality compares each listed field, with texts compared by canonical equivalence, as the
    // encoding tests show.
    friend bool operator==(const Inner& a, const Inner& b) { return wx::fieldsEqual(a, b); }
};

// Sample covers integers, text, booleans, doubles, dates, an enum, an optional, a list of records
// and an optional nested record. Optionals holding nullopt are left out of the encoded output.
struct Sample {
    std::int64_t projectId = 0;
    QString displayName;
    bool isManager = false;
    double ratio = 0;
    wx::Date createdAt;
    Mood mood = Mood::calm;
    std::optional<QString> nickName;
    QList<Inner> items;
    std::optional<Inner> extra;
    static constexpr auto fields() {
        return std::tuple{wx::field("projectId", &Sample::projectId), wx::field("displayName", &Sample::displayName),
                          wx::field("isManager", &Sample::isManager), wx::field("ratio", &Sample::ratio),
                          wx::field("createdAt", &Sample::createdAt), wx::field("mood", &Sample::mood),
                          wx::field("nickName", &Sample::nickName), wx::field("items", &Sample::items),
                          wx::field("extra", &Sample::extra)};
    }
    friend bool operator==(const Sample& a, const Sample& b) { return wx::fieldsEqual(a, b); }
};

} // namespace fixtures
