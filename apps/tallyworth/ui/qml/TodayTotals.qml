import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// Today's sessions and booked time, read out as one text.
RowLayout {
    id: totals

    required property TimeStore store
    required property PunchScreen screen

    spacing: 24
    Accessible.role: Accessible.StaticText
    Accessible.name: sessions.text + " " + sessionsLabel.text + ", " + booked.text + " " + bookedLabel.text

    ColumnLayout {
        WXMonospacedDigits {
            id: sessions
            objectName: "sessionsCount"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("%1").arg(totals.store.sessions)
            textStyle: WXTextStyle.Title3
            font.weight: Font.DemiBold
        }
        WXText {
            id: sessionsLabel
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Sessions")
            textStyle: WXTextStyle.Caption
            color: WXColors.secondary
        }
    }
    ColumnLayout {
        WXMonospacedDigits {
            id: booked
            objectName: "bookedTotal"
            Layout.alignment: Qt.AlignHCenter
            text: totals.screen.bookedTotal
            textStyle: WXTextStyle.Title3
            font.weight: Font.DemiBold
        }
        WXText {
            id: bookedLabel
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Booked today")
            textStyle: WXTextStyle.Caption
            color: WXColors.secondary
        }
    }
}
