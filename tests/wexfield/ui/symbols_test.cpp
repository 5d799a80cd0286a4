/*
 * Checks that every symbol name the screens use maps to a single character present in the loaded
 * icon font, and that unknown or empty names map to nothing.
 */
#include "wexfield/ui/wxsymbols.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

using namespace Qt::Literals::StringLiterals;
using wx::ui::WXSymbols;

TEST(WXSymbols, EverySymbolTheScreensNameHasAGlyphInTheIconFont) {
    wxtest::prepareQml();
    QFont font(WXSymbols::fontFamily());
    // QFontInfo reports the family actually matched, so any other family means a fallback font was
    // used instead.
    ASSERT_EQ(QFontInfo(font).family(), WXSymbols::fontFamily()) << "icon font not installed";
    const QFontMetrics metrics(font);
    for (const QString& name :
         {u"clock.badge.checkmark"_s, u"checkmark.icloud"_s, u"arrow.triangle.2.circlepath"_s,
          u"exclamationmark.triangle"_s, u"icloud.slash"_s, u"wifi.slash"_s, u"hammer.fill"_s,
          u"chevron.up.chevron.down"_s}) {
        const QString glyph = WXSymbols::glyph(name);
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(metrics.inFont(glyph.front())) << name.toStdString();
    }
}

TEST(WXSymbols, AnUnknownNameDrawsNothing) {
    EXPECT_TRUE(WXSymbols::glyph(u"no.such.symbol"_s).isEmpty());
    EXPECT_TRUE(WXSymbols::glyph(QString()).isEmpty());
}
