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
    for (const QString& text : {u"Pending"_s, QString(), u"syncing"_s, u"pending "_s})
        EXPECT_EQ(wx::fromRawText<SyncState>(text), std::nullopt) << text.toStdString();
    for (SyncState state : wx::ui::allSyncStates)
        EXPECT_EQ(wx::fromRawText<SyncState>(wx::rawText(state)), state);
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

TEST(SyncBadge, DrawsTheStateAsALabelOnAFaintCapsuleAndSpeaksItsDescription) {
    wxtest::QmlScene scene(R"(
import QtQuick
import Wexfield.UI
Window {
    width: 240; height: 80; color: "white"
    Row {
        x: 8; y: 8; spacing: 8
        SyncBadge { objectName: "offline"; syncState: "offline" }
        SyncBadge { objectName: "conflict"; syncState: "conflict" }
    }
}
)");
    auto* offline = scene.find(u"offline"_s);
    EXPECT_EQ(wxtest::visibleTexts(offline),
              (QStringList{wx::ui::WXSymbols::glyph(u"icloud.slash"_s), u"Offline"_s}));
    EXPECT_EQ(wxtest::accessibleText(offline), u"Offline, changes will sync when reconnected"_s);
    auto* conflict = scene.find(u"conflict"_s);
    EXPECT_EQ(wxtest::visibleTexts(conflict),
              (QStringList{wx::ui::WXSymbols::glyph(u"exclamationmark.triangle"_s), u"Conflict"_s}));

    // The capsule is as tall as the caption label plus 2 points above and below, fully rounded.
    auto* capsule = conflict->childItems().front();
    EXPECT_DOUBLE_EQ(capsule->property("radius").toDouble(), conflict->height() / 2);
    EXPECT_DOUBLE_EQ(capsule->opacity(), 0.12);
    EXPECT_EQ(capsule->property("color").value<QColor>(), wx::ui::WXSystemColors::red());
    auto* label = conflict->childItems().at(1);
    EXPECT_DOUBLE_EQ(conflict->width(), label->width() + 16);
    EXPECT_DOUBLE_EQ(conflict->height(), label->height() + 4);

    const QImage image = scene.screenshot(u"syncbadges"_s);
    const QPointF centre = conflict->mapToScene(QPointF(2, conflict->height() / 2));
    const QColor fill = image.pixelColor(centre.toPoint());
    EXPECT_GT(fill.red(), 240);
    EXPECT_LT(fill.green(), 240) << "the capsule is a faint red";
}
