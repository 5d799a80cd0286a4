import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The task of the open punch and when it began, shown while clocked in.
ColumnLayout {
    id: block

    required property TimeStore store
    required property PunchScreen screen

    spacing: 2

    WXText {
        objectName: "openPunchTask"
        Layout.alignment: Qt.AlignHCenter
        visible: block.store.openPunch.task !== undefined
        text: block.store.openPunch.task ?? ""
        textStyle: WXTextStyle.Subheadline
    }
    WXText {
        objectName: "openPunchSince"
        Layout.alignment: Qt.AlignHCenter
        text: block.screen.openPunchSince
        textStyle: WXTextStyle.Caption
        color: WXColors.secondary
    }
}
