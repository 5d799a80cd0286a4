import QtQuick
import QtQuick.Controls
import Wexfield.UI

// The platform's bordered prominent button: filled with the tint in effect, white label.
// While busy it shows a small spinner, in the label's colour, instead of its text.
Button {
    id: button

    // The accent in effect; the disabled palette's grey would hide a busy button's spinner.
    property color tint: palette.active.highlight
    property bool busy: false
    property int textStyle: WXTextStyle.Body
    property int fontWeight: WXTextStyle.weight(textStyle)

    padding: 8
    horizontalPadding: 14
    Accessible.name: text

    contentItem: Item {
        implicitWidth: busy ? spinner.implicitWidth : label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, busy ? spinner.implicitHeight : 0)

        WXText {
            id: label
            anchors.fill: parent
            visible: !button.busy
            text: button.text
            textStyle: button.textStyle
            font.weight: button.fontWeight
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        // Made only while busy, and by address: not even compiled before a button first is.
        Loader {
            id: spinner
            anchors.centerIn: parent
            active: button.busy
            Component.onCompleted: setSource(Qt.resolvedUrl("WXSpinner.qml"),
                                             { objectName: "spinner", color: label.color })
        }
    }

    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 24
        radius: 6
        color: button.down ? Qt.darker(button.tint, 1.15) : button.tint
        // A busy button is disabled too, but keeps its fill so that the spinner reads.
        opacity: button.enabled || button.busy ? 1.0 : 0.45

        // The focus mark, when the keyboard brought the focus: a ring in the tint, a gap
        // away from the fill, so that it reads on the fill's own colour too.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 2
            border.color: button.tint
            visible: button.visualFocus
        }
    }
}
