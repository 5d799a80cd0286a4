/*
 * Maps text styles to pixel sizes and weights on the application font, loads font engines ahead of
 * use, and measures digit advances for figure layout. Digit measurements are cached under the key
 * of the kerning-free figure font. widestDigit and hasEqualDigits therefore share a single
 * measurement per font.
 */
#include "wexfield/ui/wxtextstyles.h"

#include "wexfield/ui/wxsymbols.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextLayout>

#include <cmath>

namespace wx::ui {

using namespace Qt::Literals::StringLiterals;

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
    // Reached only for a value outside the enum, and falls back to Body's size of 14.
    return 14;
}

// Only Headline is bold; every other style, the titles included, uses normal weight.
int WXTextStyle::weight(Style style) { return style == Headline ? QFont::Bold : QFont::Normal; }

namespace {

struct DigitAdvances {
    qreal widest = 0;
    bool equal = true;
};

// A few fonts per window, asked again by every figure: one measurement per font.
const DigitAdvances& digitAdvances(const QFont& font) {
    // Shared by every call without synchronisation, which is why the callers are restricted to the
    // main thread.
    static QHash<QString, DigitAdvances> measured;
    // Keying on the figure font means two fonts that differ only in kerning share one cache entry.
    const QFont figures = WXTextStyle::figureFont(font);
    const QString key = figures.key();
    if (const auto found = measured.constFind(key); found != measured.cend())
        return *found;
    const QFontMetricsF metrics(figures);
    DigitAdvances advances;
    const qreal zero = metrics.horizontalAdvance(QChar(u'0'));
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const qreal advance = metrics.horizontalAdvance(QChar(digit));
        advances.widest = std::max(advances.widest, advance);
        // Each digit is compared exactly with '0', so advances of 7.0 and 7.01 already count as
        // unequal.
        advances.equal = advances.equal && advance == zero;
    }
    // Rounded up so that every digit fits the shared width; for example, a widest advance of 7.2
    // becomes 8.
    advances.widest = std::ceil(advances.widest);
    // Both callers read the returned field at once, before any later insert could rehash the
    // table.
    return measured[key] = advances;
}

// The application's font at a size and weight, as a text sets it.
QFont applicationFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

void WXTextStyle::loadFonts() {
    // Measuring a font loads its engine.
    for (int style = LargeTitle; style <= Caption; ++style)
        QFontMetricsF(applicationFont(pixelSize(Style(style)), QFont::Weight(weight(Style(style))))).height();
}

QList<QFont> WXTextStyle::emphasisAndSymbolFonts() {
    QList<QFont> fonts;
    const auto add = [&fonts](const QFont& font) {
        // Skips duplicates. Footnote and Caption share size 11, and Headline and Body share 14, so
        // some of their fonts coincide.
        if (!fonts.contains(font))
            fonts.append(font);
    };
    // Runs from Caption up to LargeTitle so that the small styles' fonts come first in the list.
    for (int style = Caption; style >= LargeTitle; --style) {
        const int size = pixelSize(Style(style));
        // Skips the style's own weight. Headline therefore adds only DemiBold, since loadFonts
        // already loads its bold font.
        for (const QFont::Weight emphasis : {QFont::Bold, QFont::DemiBold})
            if (emphasis != weight(Style(style)))
                add(applicationFont(size, emphasis));
        // The symbol font uses pixelSizeBeside; for example, a 12-pixel Subheadline gives
        // qRound(15.0) = 15.
        QFont symbol = applicationFont(WXSymbols::pixelSizeBeside(size), QFont::Normal);
        symbol.setFamily(WXSymbols::fontFamily());
        add(symbol);
    }
    return fonts;
}

void WXTextStyle::load(const QFont& font) {
    // Laying out a single line of mixed digits and letters makes Qt load the font and shape the
    // text.
    QTextLayout line(u"0123456789 AaGg"_s, font);
    line.beginLayout();
    line.createLine();
    line.endLayout();
}

qreal WXTextStyle::widestDigit(const QFont& font) { return digitAdvances(font).widest; }

bool WXTextStyle::hasEqualDigits(const QFont& font) { return digitAdvances(font).equal; }

QFont WXTextStyle::figureFont(QFont font) {
    font.setKerning(false);
    return font;
}

} // namespace wx::ui
