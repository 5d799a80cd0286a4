/*
 * Tests the sync state enumeration's raw texts, its table of title, symbol, colour and spoken
 * description, and the badge that draws it. The badge test shows four badges, one per state and
 * named by the state's raw text. It then compares each badge's texts, accessible name, capsule
 * geometry and screenshot pixels against that state's appearance.
 */
#include "wexfield/core/textenum.h"
#include "wexfield/ui/syncstate.h"
#include "wexfield/ui/wxsymbols.h"
#include "wexfield/ui/wxsystemcolors.h"
#include "wxtest/qmlscene.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace Qt::Literals::StringLiterals;
using wx::ui::SyncState;

TEST(SyncState, RawTextsMatchExactlyAndRoundTrip) {
    EXPECT_EQ(wx::fromRawText<SyncState>(u"pending"), SyncState::pending);
    // Matching is exact, so a different case, a trailing space, an empty string or an unknown word
    // all give nullopt.
    for (const QString& text : {u"Pending"_s, QString(), u"syncing"_s, u"pending "_s})
        EXPECT_EQ(wx::fromRawText<SyncState>(text), std::nullopt) << text.toStdString();
    for (SyncState state : wx::ui::allSyncStates)
        EXPECT_EQ(wx::fromRawText<SyncState>(wx::rawText(state)), state);
    // allCases lists the raw texts in declaration order.
    EXPECT_EQ(wx::ui::SyncStates::allCases(),
              (QStringList{u"synced"_s, u"pending"_s, u"conflict"_s, u"offline"_s}));
}

TEST(SyncState, EachStateHasItsTitleSymbolColourAndDescription) {
    struct Row {
        SyncState state;
        QString title, symbol;
        QColor color;
        QString description;
    };
    const Row table[] = {
        {SyncState::synced, u"Synced"_s, u"checkmark.icloud"_s, wx::ui::WXSystemColors::green(),
         u"All changes synced"_s},
        {SyncState::pending, u"Pending"_s, u"arrow.triangle.2.circlepath"_s,
         wx::ui::WXSystemColors::orange(), u"Changes waiting to sync"_s},
        {SyncState::conflict, u"Conflict"_s, u"exclamationmark.triangle"_s,
         wx::ui::WXSystemColors::red(), u"Sync conflict needs attention"_s},
        {SyncState::offline, u"Offline"_s, u"icloud.slash"_s, wx::ui::WXSystemColors::secondary(),
         u"Offline, changes will sync when reconnected"_s},
    };
    for (const Row& row : table) {
        const auto look = wx::ui::appearance(row.state);
        EXPECT_EQ(look.title, row.title);
        EXPECT_EQ(look.symbol, row.symbol);
        EXPECT_EQ(look.color, row.color);
        EXPECT_EQ(look.accessibilityDescription, row.description);
    }
}

TEST(SyncBadge, DrawsEachStateAsALabelOnAFaintCapsuleAndSpeaksItsDescription) {
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    width: 420; height: 48; color: "white"
    Row {
        x: 8; y: 8; spacing: 8
        SyncBadge { objectName: "synced"; syncState: "synced" }
        SyncBadge { objectName: "pending"; syncState: "pending" }
        SyncBadge { objectName: "conflict"; syncState: "conflict" }
        SyncBadge { objectName: "offline"; syncState: "offline" }
    }
}
)");
    const QImage image = scene.screenshot(u"syncbadges"_s);
    for (SyncState state : wx::ui::allSyncStates) {
        const auto look = wx::ui::appearance(state);
        // Each badge's objectName is its state's raw text, so the lookup goes through rawText.
        auto* badge = scene.find(wx::rawText(state));
        ASSERT_NE(badge, nullptr) << wx::rawText(state).toStdString();
        EXPECT_EQ(wxtest::visibleTexts(badge), (QStringList{wx::ui::WXSymbols::glyph(look.symbol), look.title}));
        EXPECT_EQ(wxtest::accessibleText(badge), look.accessibilityDescription);

        // The capsule is as tall as the caption label plus 2 points above and below, fully
        // rounded, and the label has 8 points on either side.
        auto* capsule = badge->childItems().front();
        EXPECT_DOUBLE_EQ(capsule->property("radius").toDouble(), badge->height() / 2);
        auto* label = badge->childItems().at(1);
        EXPECT_DOUBLE_EQ(badge->width(), label->width() + 16);
        EXPECT_DOUBLE_EQ(badge->height(), label->height() + 4);

        // Drawn: the capsule's fill is the state's colour at 0.12 over white, and the title
        // is in the state's colour.
        const QRect area = wxtest::sceneRect(badge);
        const QColor fill = image.pixelColor(area.left() + 2, area.center().y());
        // The secondary colour is itself translucent.
        const auto faint = [&](int channel) { return qRound(255 + (channel - 255) * 0.12 * look.color.alphaF()); };
        EXPECT_NEAR(fill.red(), faint(look.color.red()), 2) << wx::rawText(state).toStdString();
        EXPECT_NEAR(fill.green(), faint(look.color.green()), 2);
        EXPECT_NEAR(fill.blue(), faint(look.color.blue()), 2);
        // Ink is measured against the sampled fill with the default tolerance of 60, and it must
        // span more than half the badge's width.
        const QRect ink = wxtest::inkBounds(image, area, fill);
        EXPECT_GT(ink.width(), area.width() / 2) << "symbol and title are drawn";
    }
}
