#pragma once

#include <QString>

#include <optional>

namespace wx {

// Texts are equal when they are the same Unicode text: canonically equivalent
// spellings (a precomposed letter and its decomposed form) count as equal.
bool textEqual(const QString& a, const QString& b);
bool textEqual(const std::optional<QString>& a, const std::optional<QString>& b);

// Number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first n user-perceived characters of text.
QString graphemePrefix(const QString& text, qsizetype n);

} // namespace wx
