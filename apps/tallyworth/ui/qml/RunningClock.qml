import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The time worked today, counting once a second, and whether the user is on shift. Its
// ticks touch only its own two texts: the clock's digits are of equal width, so the
// clock keeps its size and the screen around it is not laid out again.
ColumnLayout {
    id: clock

    required property TimeStore store
    required property PunchScreen screen
    // The instant of the last tick; the schedule starts when the clock is built.
    property date now: new Date()

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: worked.text + ", " + shift.text

    Timer {
        objectName: "clockTimer"
        interval: 1000
        repeat: true
        running: true
        onTriggered: clock.now = new Date()
    }

    WXText {
        id: worked
        objectName: "workedClock"
        Layout.alignment: Qt.AlignHCenter
        text: clock.screen.workedString(clock.now)
        font.pixelSize: 44
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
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
