import QtQuick
import Wexfield.UI

// One line of text whose digits all take the width of the font's widest digit, so a
// number that changes keeps its width, whatever the font's own digits are like (Qt 6.4
// offers no font-feature switch for tabular figures). Other characters keep their own
// width.
Item {
    id: root

    property string text
    property alias textStyle: sample.textStyle
    property alias font: sample.font
    property alias color: sample.color
    readonly property real digitWidth: WXTextStyle.widestDigit(sample.font)

    implicitWidth: characters.implicitWidth
    implicitHeight: sample.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // Carries the style, the font and the colour; measures a line.
    WXText {
        id: sample
        visible: false
        text: "0"
    }
    Row {
        id: characters
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            // Keyed by position: a tick that keeps the length changes texts, not items.
            model: root.text.length
            Text {
                required property int index
                readonly property string character: root.text.charAt(index)
                width: character >= "0" && character <= "9" ? root.digitWidth : implicitWidth
                text: character
                font: sample.font
                color: sample.color
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
            }
        }
    }
}
