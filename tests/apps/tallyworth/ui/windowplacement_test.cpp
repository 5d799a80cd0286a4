#include "tallyworth/ui/windowplacement.h"

#include <gtest/gtest.h>

using tallyworth::ui::WindowPlacement;

TEST(WindowPlacement, AFrameIsMovedAndIfNeedBeShrunkIntoTheAvailableArea) {
    // A screen of 1366 x 768 with a panel of 32 along its top.
    const QRect available(0, 32, 1366, 736);
    const QSize minimum(360, 560);
    struct Case {
        const char* what;
        QRect frame, placed;
    };
    const Case cases[] = {
        {"inside stays", {100, 60, 440, 670}, {100, 60, 440, 670}},
        {"below the edge moves up", {200, 300, 440, 670}, {200, 98, 440, 670}},
        {"past the right edge moves left", {1200, 40, 440, 670}, {926, 40, 440, 670}},
        {"under the panel moves down", {10, 0, 440, 670}, {10, 32, 440, 670}},
        {"taller than the area shrinks", {0, 0, 440, 900}, {0, 32, 440, 736}},
        {"wider than the area narrows", {-50, 40, 2000, 670}, {0, 40, 1366, 670}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::inside(c.frame, available, minimum), c.placed) << c.what;
    // A minimum taller than the area wins; the top stays in sight.
    EXPECT_EQ(WindowPlacement::inside({0, 300, 440, 900}, available, {360, 800}), QRect(0, 32, 440, 800));
}
