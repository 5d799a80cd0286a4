import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The time worked today and whether the user is on shift. The clock's text follows the
// model at once (a punch, a refresh of today) and, while clocked in, the screen's ticks at
// each whole second of the worked time.
// Its digits are of equal width whatever the font, so a tick changes one text and
// lays out nothing else.
ColumnLayout {
    id: clock

    required property TimeStore store
    required property PunchScreen screen

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: worked.text + ", " + shift.text

    WXMonospacedDigits {
        id: worked
        objectName: "workedClock"
        Layout.alignment: Qt.AlignHCenter
        text: clock.screen.workedClock
        font.pixelSize: 44
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
    WXText {
        id: shift
        objectName: "shiftText"
        Layout.alignment: Qt.AlignHCenter
        text: clock.store.isClockedIn ? qsTr("On shift") : qsTr("Off shift")
        textStyle: WXTextStyle.Headline
        color: WXColors.secondary
        Accessible.ignored: true
    }
}
