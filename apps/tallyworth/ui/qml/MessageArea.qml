import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// A bounded place for a screen's messages (notes, errors) in a column layout. It always
// asks for reservedHeight, takes spare height up to what its messages need, and scrolls
// the rest: however long a message, the screen's implicit size and so the window's size
// limits stay as they are.
Flickable {
    id: area

    // The height kept for messages, whether there are any or not.
    required property real reservedHeight
    default property alias messages: column.data
    property alias spacing: column.spacing
    // The width the messages wrap to.
    readonly property real messageWidth: column.width

    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumHeight: reservedHeight
    Layout.preferredHeight: reservedHeight
    Layout.maximumHeight: Math.max(reservedHeight, contentHeight)

    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {
        objectName: "messageScrollBar"
        policy: area.contentHeight > area.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    ColumnLayout {
        id: column
        // Clear of the scroll bar when it shows.
        width: area.width - (area.contentHeight > area.height ? area.ScrollBar.vertical.width : 0)

        // Why sign-in cookies are not kept this run, on every screen; made only once said.
        Loader {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            active: KeyringNote.text !== ""
            visible: active
            sourceComponent: WXLabel {
                objectName: "keyringNote"
                symbol: "exclamationmark.triangle"
                text: KeyringNote.text
                textStyle: WXTextStyle.Footnote
                color: WXColors.secondary
            }
        }
    }
}
