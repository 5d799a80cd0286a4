import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// The task of the open punch and when it began, shown while clocked in. The task wraps to
// the width it is given, up to a few lines, then ends in an ellipsis; the whole text is in
// its tool tip and its accessible name. A positioner, so that its height simply follows
// the wrapped text's.
Column {
    id: block

    required property TimeStore store
    required property PunchScreen screen

    spacing: 2

    WXText {
        id: task
        objectName: "openPunchTask"
        width: block.width
        visible: block.store.openPunch.task !== undefined
        text: block.store.openPunch.task ?? ""
        textStyle: WXTextStyle.Subheadline
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        HoverHandler { id: hover }
        ToolTip.text: task.text
        ToolTip.visible: task.truncated && hover.hovered
        ToolTip.delay: 500
    }
    WXText {
        objectName: "openPunchSince"
        anchors.horizontalCenter: parent.horizontalCenter
        text: block.screen.openPunchSince
        textStyle: WXTextStyle.Caption
        color: WXColors.secondary
    }
}
