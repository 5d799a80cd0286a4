import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// A bounded place for a screen's messages in a column layout: its notes, then its error,
// one under the other, each centred and wrapped to the area's width. It always asks for
// reservedHeight, takes spare height up to what its messages need, and scrolls the rest:
// however long a message, the screen's implicit size and so the window's size limits stay
// as they are. A note's item is made only while the note is listed. The keyring's one
// message, once said, comes first on every screen.
//
// A note is an object { name, text, symbol, color }: name is its item's objectName, symbol
// a system symbol's name; color defaults to the secondary text colour. Falsy entries are
// left out, so a screen lists each note behind its condition:
//     notes: [ !store.isOnline && { name: "offlineNote", symbol: "wifi.slash", text: ... } ]
Flickable {
    id: area

    // The height kept for messages, whether there are any or not.
    required property real reservedHeight
    property var notes: []
    // The error text, in red under the notes; undefined for none.
    property var error
    property alias spacing: column.spacing

    readonly property bool overflows: contentHeight > height

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumHeight: reservedHeight
    Layout.preferredHeight: reservedHeight
    Layout.maximumHeight: Math.max(reservedHeight, contentHeight)

    contentWidth: width
    contentHeight: column.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    // Made the first time the messages overflow: most screens never need it.
    Component {
        id: scrollBarComponent
        ScrollBar {
            objectName: "messageScrollBar"
            policy: area.overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
    }
    onOverflowsChanged: {
        if (overflows && !ScrollBar.vertical)
            ScrollBar.vertical = scrollBarComponent.createObject(area)
    }

    // A positioner, not a layout: a wrapped text's height follows its width, which a
    // layout would take for a change of its own and lay out again, and again.
    Column {
        id: column
        // Clear of the scroll bar when it shows.
        width: area.width - (area.overflows && area.ScrollBar.vertical ? area.ScrollBar.vertical.width : 0)

        Repeater {
            model: [KeyringNote.text !== "" && {
                    name: "keyringNote",
                    symbol: "exclamationmark.triangle",
                    text: KeyringNote.text
                }].concat(area.notes).filter(note => !!note)
            WXLabel {
                required property var modelData
                objectName: modelData.name
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, column.width)
                symbol: modelData.symbol ?? ""
                text: modelData.text
                textStyle: WXTextStyle.Footnote
                color: modelData.color ?? WXColors.secondary
            }
        }
        WXLabel {
            objectName: "errorText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            visible: area.error !== undefined
            text: visible ? area.error : ""
            textStyle: WXTextStyle.Callout
            color: WXColors.red
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
