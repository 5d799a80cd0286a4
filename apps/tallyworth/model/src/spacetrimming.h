#pragma once

#include <QString>

namespace tallyworth {

// Removes leading and trailing blanks: tabs and Unicode space separators. Line breaks
// are no blanks here and stay.
inline QString trimmingSpaces(const QString& text) {
    const auto isBlank = [](QChar c) {
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace tallyworth
