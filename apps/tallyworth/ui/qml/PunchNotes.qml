import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The notes of the punch screen: offline, the time service out of reach, punches still
// waiting to sync, and punches the service refused (never sent again, so never shown as
// waiting). Hidden as a whole when none applies.
ColumnLayout {
    id: notes

    required property TimeStore store
    required property PunchScreen screen
    // The width the notes wrap to: the page's column, never the notes' own width, which
    // would grow with an unwrapped text.
    required property real availableWidth

    visible: !store.isOnline || !store.serviceReachable || store.queuedCount > 0
             || store.refusedCount > 0
    spacing: 16

    WXLabel {
        objectName: "offlineNote"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: notes.availableWidth
        visible: !notes.store.isOnline
        symbol: "wifi.slash"
        text: qsTr("Offline — punches are stamped now on this device and sync automatically when you're back online.")
        textStyle: WXTextStyle.Footnote
        color: WXColors.secondary
    }
    // Said only while the device is online: offline, the note above says it all.
    WXLabel {
        objectName: "unreachableNote"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: notes.availableWidth
        visible: notes.store.isOnline && !notes.store.serviceReachable
        symbol: "icloud.slash"
        text: qsTr("The time service cannot be reached. What you see is the last known state.")
        textStyle: WXTextStyle.Footnote
        color: WXColors.secondary
    }
    WXLabel {
        objectName: "queuedNote"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: notes.availableWidth
        visible: notes.store.queuedCount > 0
        symbol: "arrow.triangle.2.circlepath"
        text: notes.screen.queuedNote
        textStyle: WXTextStyle.Footnote
        color: WXColors.orange
    }
    WXLabel {
        objectName: "refusedNote"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: notes.availableWidth
        visible: notes.store.refusedCount > 0
        symbol: "exclamationmark.triangle"
        text: notes.screen.refusedNote
        textStyle: WXTextStyle.Footnote
        color: WXColors.secondary
    }
}
