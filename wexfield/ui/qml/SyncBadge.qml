import QtQuick
import Wexfield.UI

// A small pill that says whether local changes have reached the server. syncState is a
// SyncState raw text: "synced", "pending", "conflict" or "offline".
Item {
    id: badge

    property string syncState: "synced"
    readonly property syncBadgeAppearance appearance: SyncStates.appearance(syncState)

    implicitWidth: label.implicitWidth + 2 * WXSpacing.s
    implicitHeight: label.implicitHeight + 2 * WXSpacing.xxs
    Accessible.role: Accessible.StaticText
    Accessible.name: appearance.accessibilityDescription

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: badge.appearance.color
        opacity: 0.12
    }
    WXLabel {
        id: label
        x: WXSpacing.s
        y: WXSpacing.xxs
        symbol: badge.appearance.symbol
        text: badge.appearance.title
        textStyle: WXTextStyle.Caption
        color: badge.appearance.color
        Accessible.ignored: true
    }
}
