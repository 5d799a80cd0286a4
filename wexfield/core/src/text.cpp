/*
 * Compares texts by canonical equivalence and counts or cuts text by user-perceived characters
 * (grapheme clusters) through QTextBoundaryFinder.
 */
#include "wexfield/core/text.h"

#include <QTextBoundaryFinder>

namespace wx {

bool textEqual(const QString& a, const QString& b) {
    // Exact equality is checked first, so the common case skips normalizing both strings.
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

bool textEqual(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // Two absent values are equal; an absent value and a present one are not.
    return !a || textEqual(*a, *b);
}

namespace {
// Position just after the n-th grapheme boundary, or -1 when the text has fewer.
qsizetype boundaryAfter(const QString& text, qsizetype n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < n) {
        position = finder.toNextBoundary();
        if (position < 0)
            return -1;
        ++count;
    }
    return position;
}
} // namespace

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype n) {
    const qsizetype end = boundaryAfter(text, n);
    // Text with fewer than n graphemes is returned whole, and a cluster such as an emoji with a
    // skin-tone modifier counts as one and is never split.
    return end < 0 ? text : text.left(end);
}

} // namespace wx
