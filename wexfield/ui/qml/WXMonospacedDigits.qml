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
    // Most interface fonts' digits share one width already: then one text does, set
    // without kerning. Otherwise each character is a text of its own, a digit centred in
    // a cell of the widest digit's width.
    readonly property bool equalDigits: WXTextStyle.hasEqualDigits(sample.font)

    implicitWidth: equalDigits ? whole.implicitWidth : characters.implicitWidth
    implicitHeight: sample.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // Carries the style, the font and the colour; measures a line.
    WXText {
        id: sample
        visible: false
        text: "0"
    }
    Text {
        id: whole
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.equalDigits
        text: root.equalDigits ? root.text : ""
        font: WXTextStyle.figureFont(sample.font)
        color: sample.color
        Accessible.ignored: true
    }
    Row {
        id: characters
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !root.equalDigits
        Repeater {
            // Keyed by position: a tick that keeps the length changes texts, not items.
            model: root.equalDigits ? 0 : root.text.length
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
