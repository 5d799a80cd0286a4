/*
 * Tests the theme value and the way themes spread through the item tree. The default theme is
 * checked for its values, for copies not changing it, and for being created once under concurrent
 * first use. nestedThemes places probes outside any theme, under an app theme and under a nearer
 * shell theme. Through these, the tests check that the nearest enclosing theme wins and that
 * readers follow changes, resets and reparenting.
 */
#include "wexfield/ui/wxscales.h"
#include "wexfield/ui/wxsystemcolors.h"
#include "wexfield/ui/wxtheme.h"
#include "wexfield/ui/wxthemeenvironment.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <future>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using wx::ui::WXTheme;
using wx::ui::WXThemeEnvironment;

namespace {

// Each probe reports the accent and brand name it reads from the environment.
const QByteArray nestedThemes = R"(
import QtQuick
import Wexfield.UI
Window {
    width: 200; height: 200
    Item {
        objectName: "outside"
        property color accent: WXTheme.accent
        property string brandName: WXTheme.brandName
    }
    Item {
        objectName: "app"
        WXTheme.theme: WX.theme(WXColors.teal, "Tallyworth")
        Item {
            Item {
                objectName: "deep"
                property color accent: WXTheme.accent
                property string brandName: WXTheme.brandName
            }
        }
        Item {
            objectName: "shell"
            WXTheme.theme: WX.theme("red", "Shell")
            Item {
                objectName: "insideShell"
                property color accent: WXTheme.accent
                property string brandName: WXTheme.brandName
            }
        }
    }
}
)";

// These read the accent and brandName properties that each probe binds to the attached theme.
QColor accentOf(wxtest::QmlScene& scene, const QString& name) {
    return scene.find<QObject>(name)->property("accent").value<QColor>();
}
QString brandOf(wxtest::QmlScene& scene, const QString& name) {
    return scene.find<QObject>(name)->property("brandName").toString();
}

} // namespace

TEST(WXTheme, OrvaneDefaultIsIndigoQuiltmoorAndACopyChangesOnlyItself) {
    // Changing a copy must leave the default returned later untouched.
    WXTheme copy = WXTheme::orvaneDefault();
    copy.accent = Qt::red;
    copy.brandName = u"Changed"_s;
    EXPECT_EQ(WXTheme::orvaneDefault().accent, wx::ui::WXSystemColors::indigo());
    EXPECT_EQ(WXTheme::orvaneDefault().brandName, u"Quiltmoor"_s);
}

TEST(WXTheme, OrvaneDefaultIsBuiltOnceUnderConcurrentFirstUse) {
    std::vector<std::future<const WXTheme*>> readers;
    // Eight threads and the main thread all ask for the default at once, and all must get the same
    // address.
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::async(std::launch::async, [] { return &WXTheme::orvaneDefault(); }));
    const WXTheme* first = &WXTheme::orvaneDefault();
    for (auto& reader : readers)
        EXPECT_EQ(reader.get(), first);
}

TEST(WXThemeEnvironment, NearestEnclosingThemeWinsAndDefaultsOutside) {
    wxtest::QmlScene scene(nestedThemes);
    // The outside probe has no enclosing theme and so reads the default.
    EXPECT_EQ(accentOf(scene, u"outside"_s), wx::ui::WXSystemColors::indigo());
    EXPECT_EQ(brandOf(scene, u"outside"_s), u"Quiltmoor"_s);
    EXPECT_EQ(accentOf(scene, u"deep"_s), wx::ui::WXSystemColors::teal());
    EXPECT_EQ(brandOf(scene, u"deep"_s), u"Tallyworth"_s);
    EXPECT_EQ(accentOf(scene, u"insideShell"_s), QColor(Qt::red));
    EXPECT_EQ(brandOf(scene, u"insideShell"_s), u"Shell"_s);
}

TEST(WXThemeEnvironment, ReadersFollowChangesResetsAndReparenting) {
    wxtest::QmlScene scene(nestedThemes);
    auto* app = scene.find(u"app"_s);
    auto* shell = scene.find(u"shell"_s);
    auto* deep = scene.find(u"deep"_s);

    // The theme is built from an accent and a brand name.
    WXThemeEnvironment::of(app)->setTheme({Qt::green, u"Renamed"_s});
    EXPECT_EQ(brandOf(scene, u"deep"_s), u"Renamed"_s);
    EXPECT_EQ(brandOf(scene, u"insideShell"_s), u"Shell"_s) << "a nearer theme hides the change";

    // Once moved under the shell, deep reads the shell's theme rather than the app's.
    deep->setParentItem(shell);
    EXPECT_EQ(brandOf(scene, u"deep"_s), u"Shell"_s);

    // Resetting the shell's theme lets deep fall through to the app's renamed theme, and resetting
    // the app's theme falls through further to the default.
    WXThemeEnvironment::of(shell)->resetTheme();
    EXPECT_EQ(brandOf(scene, u"deep"_s), u"Renamed"_s);

    WXThemeEnvironment::of(app)->resetTheme();
    EXPECT_EQ(brandOf(scene, u"deep"_s), u"Quiltmoor"_s);
}

TEST(WXThemeEnvironment, AThemeSetOnTheWindowReachesItsItems) {
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    WXTheme.theme: WX.theme(WXColors.orange, "Window")
    Item { objectName: "probe"; property string brandName: WXTheme.brandName }
}
)");
    // A theme attached to the Window itself reaches an item placed directly inside it.
    EXPECT_EQ(brandOf(scene, u"probe"_s), u"Window"_s);
}

TEST(WXScales, ReadTheKitSteps) {
    // These are the spacing steps from xxs to xxl and the radius steps s, m and l.
    EXPECT_EQ((std::vector<double>{wx::ui::WXSpacing::xxs, wx::ui::WXSpacing::xs,
                                   wx::ui::WXSpacing::s, wx::ui::WXSpacing::m, wx::ui::WXSpacing::l,
                                   wx::ui::WXSpacing::xl, wx::ui::WXSpacing::xxl}),
              (std::vector<double>{2, 4, 8, 12, 16, 24, 32}));
    EXPECT_EQ((std::vector<double>{wx::ui::WXRadius::s, wx::ui::WXRadius::m, wx::ui::WXRadius::l}),
              (std::vector<double>{6, 10, 16}));

    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    Item {
        objectName: "probe"
        property var steps: [WXSpacing.xxs, WXSpacing.xs, WXSpacing.s, WXSpacing.m, WXSpacing.l,
                             WXSpacing.xl, WXSpacing.xxl, WXRadius.s, WXRadius.m, WXRadius.l]
    }
}
)");
    // QML reads the same steps as doubles, in the order they are listed.
    EXPECT_EQ(scene.find<QObject>(u"probe"_s)->property("steps").toList(),
              (QVariantList{2.0, 4.0, 8.0, 12.0, 16.0, 24.0, 32.0, 6.0, 10.0, 16.0}));
}
