// A new window on a desktop of two screens side by side: the offscreen platform reads them
// from twoscreens.json.
#include "tallyworth/ui/windowplacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

using tallyworth::ui::WindowPlacement;

namespace {

// Set before main makes the application object, which reads it.
const bool twoScreens = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TWO_SCREENS_CONFIG);

} // namespace

TEST(NewWindowScreen, ANewWindowOpensInsideTheAvailableAreaOfTheScreenOfTheWindowItCameFrom) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_TRUE(twoScreens);
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not read twoscreens.json";
    const QSize size(440, 640);
    struct Case {
        const char* what;
        int screen;
        QPoint openerOffset; // from the top-left corner of the screen's available area
    };
    const Case cases[] = {
        {"second screen, room for the step", 1, {100, 100}},
        {"second screen, near its bottom-right corner", 1, {1920 - 460, 1080 - 660}},
        {"first screen", 0, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QScreen* screen = screens[c.screen];
        const QRect available = screen->availableGeometry();
        QQuickWindow opener;
        opener.setGeometry(QRect(available.topLeft() + c.openerOffset, size));
        opener.show();
        opener.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
        ASSERT_EQ(opener.screen(), screen);

        QQuickWindow window;
        window.resize(size);
        WindowPlacement::placeNew(&window);
        window.show();
        EXPECT_TRUE(available.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " in " << available.x() << ","
            << available.y();
        EXPECT_EQ(window.screen(), screen);
    }
}
