#include "wexfield/ui/wxtextstyles.h"

#include <QFontMetricsF>
#include <QHash>

#include <cmath>

namespace wx::ui {

int WXTextStyle::pixelSize(Style style) {
    switch (style) {
    case LargeTitle: return 27;
    case Title: return 23;
    case Title2: return 18;
    case Title3: return 16;
    case Headline:
    case Body: return 14;
    case Callout: return 13;
    case Subheadline: return 12;
    case Footnote:
    case Caption: return 11;
    }
    return 14;
}

int WXTextStyle::weight(Style style) { return style == Headline ? QFont::Bold : QFont::Normal; }

qreal WXTextStyle::widestDigit(const QFont& font) {
    // A few fonts per window, asked again by every figure: one measurement per font.
    static QHash<QString, qreal> measured;
    const QString key = font.key();
    if (const auto found = measured.constFind(key); found != measured.cend())
        return *found;
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return measured[key] = std::ceil(widest);
}

} // namespace wx::ui
