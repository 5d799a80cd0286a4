/*
 * Tests the app shell component by building a window around it with shellWindow and passing a
 * brand as the window's required property. Without content, the tests check the placeholder that
 * the shell draws from the brand's name, tagline and note. With a content component, they check
 * that it is built once and that the shell's theme reaches it. The window sets its own theme, with
 * a different accent and name, so the content test can tell which theme a reader actually sees.
 */
#include "wexfield/ui/wxsymbols.h"
#include "wexfield/ui/wxvalues.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace Qt::Literals::StringLiterals;

namespace {

// The last field is quoted word for word in the placeholder's note; its literal %2 shows whether
// any argument substitution touches it on the way.
const wx::ui::ProductBrand ledgerBrand{u"ledger"_s,          u"Ledgerly"_s,
                                       u"Books that balance themselves."_s, QColor(0xFF, 0x95, 0x00),
                                       u"clock.badge.checkmark"_s, u"not a url %2"_s};

// Splices shellBody inside the shell's block, just before its closing brace, so a test can add
// properties or a content component there; an empty body leaves the shell with no content.
QByteArray shellWindow(const QByteArray& shellBody) {
    return R"(
import QtQuick
import Wexfield.UI
Window {
    id: window
    required property productBrand brand
    width: 480; height: 520
    title: shell.title
    WXTheme.theme: WX.theme("black", "Outer")
    OrvaneAppShell {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        brand: window.brand
)" + shellBody + R"(
    }
}
)";
}

} // namespace

TEST(OrvaneAppShell, WithoutContentShowsThePlaceholderTitledWithTheBrand) {
    wxtest::QmlScene scene(shellWindow(""), {{u"brand"_s, QVariant::fromValue(ledgerBrand)}});
    // The window's title binds to shell.title, so this shows the shell takes its title from the
    // brand's name.
    EXPECT_EQ(scene.window()->title(), u"Ledgerly"_s);
    auto* placeholder = scene.find(u"placeholder"_s);
    const QStringList texts = wxtest::visibleTexts(placeholder);
    EXPECT_TRUE(texts.contains(u"Ledgerly"_s));
    EXPECT_TRUE(texts.contains(u"Books that balance themselves."_s));
    EXPECT_TRUE(texts.contains(wx::ui::WXSymbols::glyph(u"hammer.fill"_s)));
    EXPECT_TRUE(texts.contains(u"Connects to not a url %2 with your Quiltmoor sign-in once this "
                               u"app's milestone wave lands. Until then, use the web app or the "
                               u"published desktop/mobile clients."_s))
        << "the base URL is quoted as the brand holds it";
    // The size floors are checked on implicit sizes; the note's width is read only after the
    // screenshot has shown and laid out the window.
    EXPECT_GE(placeholder->implicitWidth(), 360);
    EXPECT_GE(placeholder->implicitHeight(), 420);
    scene.screenshot(u"appshell-placeholder"_s);
    EXPECT_LE(scene.find(u"connectsNote"_s)->width(), 420) << "the note wraps";
}

TEST(OrvaneAppShell, AnEmptyTaglineStillMakesItsLine) {
    auto brand = ledgerBrand;
    // With the tagline cleared, its Text item must stay visible and hold an empty string rather
    // than be hidden.
    brand.tagline.clear();
    wxtest::QmlScene scene(shellWindow(""), {{u"brand"_s, QVariant::fromValue(brand)}});
    auto* tagline = scene.find(u"tagline"_s);
    EXPECT_TRUE(tagline->isVisible());
    EXPECT_EQ(tagline->property("text").toString(), QString());
}

TEST(OrvaneAppShell, ContentIsBuiltOnceAndReadsTheBrandThemeAndTint) {
    wxtest::QmlScene scene(shellWindow(R"(
        property int builds: 0
        content: Component {
            Item {
                objectName: "content"
                property color accent: WXTheme.accent
                property string brandName: WXTheme.brandName
                property color tint: palette.highlight
                Component.onCompleted: shell.builds += 1
            }
        }
)"),
                           {{u"brand"_s, QVariant::fromValue(ledgerBrand)}});
    // The content is read only after the window is shown.
    scene.show();
    auto* shell = scene.find(u"shell"_s);
    auto* content = scene.find(u"content"_s);
    // builds is raised by the content's Component.onCompleted, so a count of 1 means the component
    // was created exactly once.
    EXPECT_EQ(shell->property("builds").toInt(), 1);
    EXPECT_FALSE(shell->property("showsPlaceholder").toBool());
    // The placeholder is not created at all when content is set, so findChild finds nothing rather
    // than a hidden item.
    EXPECT_EQ(shell->findChild<QObject*>(u"placeholder"_s), nullptr);
    EXPECT_EQ(content->property("accent").value<QColor>(), ledgerBrand.accent)
        << "the brand's theme hides the window's";
    EXPECT_EQ(content->property("brandName").toString(), u"Ledgerly"_s);
    // The content's palette highlight equals the brand accent, so the shell tints the palette as
    // well as the theme.
    EXPECT_EQ(content->property("tint").value<QColor>(), ledgerBrand.accent);
}
