#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace wx {

// An enumeration backed by raw texts declares them once by specialising TextEnumCases:
//   template <> struct TextEnumCases<Color> {
//       static constexpr std::array cases{std::pair{Color::red, std::string_view("red")}, ...};
//   };
// JSON coding and the database mapping then store the raw text.
template <class E> struct TextEnumCases;

template <class E>
concept TextEnum = requires { TextEnumCases<E>::cases; };

template <TextEnum E> QString rawText(E value) {
    for (const auto& [e, text] : TextEnumCases<E>::cases)
        if (e == value)
            return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return {};
}

// The case whose raw text is exactly text (case-sensitive), or none.
template <TextEnum E> std::optional<E> fromRawText(QStringView text) {
    for (const auto& [e, raw] : TextEnumCases<E>::cases)
        if (text == QLatin1StringView(raw.data(), qsizetype(raw.size())))
            return e;
    return std::nullopt;
}

} // namespace wx
