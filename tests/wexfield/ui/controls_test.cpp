// The kit's controls as they are drawn: the busy button's spinner, digits of equal width,
// and menus that show their shortcuts.
#include "wexfield/ui/wxshortcuts.h"
#include "wxtest/async.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <optional>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

TEST(WXProminentButton, ABusyButtonDrawsAVisibleSpinnerOnItsFillInsteadOfItsText) {
    wxtest::prepareQml();
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    width: 260; height: 120; color: "white"
    WXProminentButton {
        objectName: "button"
        x: 20; y: 20; width: 220
        text: "Sign In"
        tint: "#30b0c7"
        busy: true
        enabled: false
    }
}
)");
    auto* button = scene.find(u"button"_s);
    // A busy button shows no visible Text with its label.
    EXPECT_FALSE(wxtest::visibleTexts(button).contains(u"Sign In"_s));
    const QImage image = scene.screenshot(u"prominent-button-busy"_s);
    const QRect face = wxtest::sceneRect(button);
    // The fill is sampled 4 pixels inside the face's left edge, halfway down; although the button
    // is disabled, that pixel must exactly equal the given tint.
    const QColor fill = image.pixelColor(face.left() + 4, face.center().y());
    EXPECT_EQ(fill, QColor(u"#30b0c7"_s)) << "a busy button keeps its fill";

    // The spinner check samples the same fill pixel and looks for light ink at least 12 pixels
    // square near the face's centre.
    wxtest::expectSpinnerDrawn(image, button);
}

namespace {

// An installed family whose digits differ in width (scripts/setup installs EB Garamond),
// or one whose digits share a width (DejaVu Sans and most interface fonts).
std::optional<QString> familyWithDigits(bool ofEqualWidth) {
    // Families are tried in the font database's order, and the first one whose result matches
    // ofEqualWidth is returned. Each family is measured at 20 points, and it counts as equal-width
    // only if every digit from 1 to 9 has the same advance as 0.
    for (const QString& family : QFontDatabase::families()) {
        const QFontMetricsF metrics(QFont(family, 20));
        bool equal = true;
        for (char digit = '1'; digit <= '9'; ++digit)
            equal = equal && metrics.horizontalAdvance(QChar::fromLatin1(digit)) == metrics.horizontalAdvance(u'0');
        if (equal == ofEqualWidth)
            return family;
    }
    // No installed family of the asked kind gives nullopt, which the test asserts against.
    return std::nullopt;
}

} // namespace

TEST(WXMonospacedDigits, EveryNumberOfAGivenLengthTakesTheSameWidth) {
    wxtest::prepareQml();
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    width: 400; height: 200
    Column {
        WXMonospacedDigits { objectName: "clock"; text: "11:11:11"; font.pixelSize: 44; font.weight: Font.DemiBold }
        WXMonospacedDigits { objectName: "total"; text: "0:00"; textStyle: WXTextStyle.Title3 }
    }
}
)");
    // The window is shown before any fonts are swapped or widths measured.
    scene.show();
    // A font whose digits differ in width shows the fault; one whose digits share a width
    // takes the one-text way.
    const auto proportional = familyWithDigits(false);
    const auto tabular = familyWithDigits(true);
    ASSERT_TRUE(proportional) << "no font with digits of unequal width is installed";
    ASSERT_TRUE(tabular) << "no font with digits of equal width is installed";
    // This replaces the clock's whole font with a 44-point one in the unequal-width family, so the
    // DemiBold weight set in QML is dropped.
    scene.find(u"clock"_s)->setProperty("font", QFont(*proportional, 44));
    // The total keeps the font that its Title3 style gives it and changes only the family.
    QFont totalFont = scene.find(u"total"_s)->property("font").value<QFont>();
    totalFont.setFamily(*tabular);
    scene.find(u"total"_s)->setProperty("font", totalFont);
    // equalDigits tells whether the current font's digits already share one width: false for the
    // clock, true for the total.
    EXPECT_FALSE(scene.find(u"clock"_s)->property("equalDigits").toBool());
    EXPECT_TRUE(scene.find(u"total"_s)->property("equalDigits").toBool());
    for (const QString& name : {u"clock"_s, u"total"_s}) {
        auto* digits = scene.find(name);
        const QString shape = digits->property("text").toString();
        // A frame is grabbed before the baseline width is read, so the text is laid out first.
        scene.window()->grabWindow();
        const qreal width = digits->implicitWidth();
        EXPECT_GT(width, 0);
        // Each pass rewrites every digit of the shape with one digit, so 11:11:11 becomes
        // 00:00:00, then 22:22:22 and so on up to 99:99:99. Each time, the implicit width must
        // match the baseline and the accessible name must be the plain text.
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) {
            QString text = shape;
            for (QChar& c : text)
                if (c.isDigit())
                    c = digit;
            digits->setProperty("text", text);
            scene.window()->grabWindow(); // lays the characters out
            EXPECT_EQ(digits->implicitWidth(), width) << text.toStdString();
            EXPECT_EQ(wxtest::accessibleText(digits), text);
        }
        // The widest digit of the font sets every digit's cell.
        const QFont font = digits->property("font").value<QFont>();
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
        // The item's digit cell must be at least as wide as the widest digit's advance in its
        // current font.
        EXPECT_GE(digits->property("digitWidth").toReal(), widest);
    }
}

TEST(WXMonospacedDigits, TakesItsFontFromTheStyleAndItsOwnSettings) {
    wxtest::prepareQml();
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    WXMonospacedDigits { objectName: "clock"; text: "00:00"; font.pixelSize: 44; font.weight: Font.DemiBold }
}
)");
    const QFont font = scene.find(u"clock"_s)->property("font").value<QFont>();
    // Both the pixel size and the weight set in QML survive into the item's font.
    EXPECT_EQ(font.pixelSize(), 44);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(WXShortcuts, TextsAreThoseADesktopMenuShows) {
    struct Case {
        QVariant shortcut;
        QString text;
    };
    // The accepted shortcut forms are a string, a QKeySequence and an int standard key. The
    // standard key's text differs between platforms, so its expected text is computed the same
    // way; an invalid variant and an empty string both give empty text.
    const Case cases[] = {
        {u"Ctrl+Space"_s, u"Ctrl+Space"_s},
        {QVariant::fromValue(QKeySequence(u"Ctrl+Shift+K"_s)), u"Ctrl+Shift+K"_s},
        {int(QKeySequence::New),
         QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)},
        {QVariant(), QString()},
        {u""_s, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wx::ui::WXShortcuts::nativeText(c.shortcut), c.text) << c.text.toStdString();
}

TEST(WXMenu, EachItemShowsItsActionsShortcutBesideItsTitle) {
    wxtest::prepareQml();
    wxtest::QmlScene scene(R"(
import QtQuick
import QtQuick.Controls
import Wexfield.UI
ApplicationWindow {
    width: 400; height: 300
    menuBar: MenuBar {
        WXMenu {
            objectName: "menu"
            title: "File"
            Action { text: "&New Window"; shortcut: StandardKey.New }
            Action { text: "Clock In"; shortcut: "Ctrl+Space" }
            Action { text: "No Shortcut" }
        }
    }
}
)");
    scene.show();
    auto* menu = scene.findObject(u"menu"_s);
    ASSERT_NE(menu, nullptr);
    // The menu is opened through the meta-object, and the test then waits until opened turns true
    // rather than assuming it right after the call.
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(wxtest::waitUntil([&] { return menu->property("opened").toBool(); }));
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    const QStringList texts = wxtest::visibleTexts(content);
    // The New standard key's text is computed for this platform rather than written out.
    const QString newWindow = QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText);
    EXPECT_TRUE(texts.contains(newWindow)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"Ctrl+Space"_s)) << texts.join(u'|').toStdString();
    wxtest::screenshot(scene.window(), u"menu-with-shortcuts"_s);

    // The shortcut sits beside the title, inside the item, and widens the menu for it.
    for (QQuickItem* shortcut : content->findChildren<QQuickItem*>(u"shortcutText"_s)) {
        // Shortcut texts that are not visible are skipped, such as one that may belong to the
        // action without a shortcut.
        if (!shortcut->isVisible())
            continue;
        auto* item = shortcut->parentItem();
        // The shortcut's right edge must stay within its item's width.
        EXPECT_LE(shortcut->x() + shortcut->width(), item->width());
        auto* title = item->property("contentItem").value<QQuickItem*>();
        // The title's natural extent must end at or before the point where the shortcut starts.
        EXPECT_LE(title->x() + title->implicitWidth(), shortcut->x()) << "no overlap";
    }
}
