import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown over the app while the user signs in in the web browser.
Pane {
    id: root

    // The C++ side: cancel() ends the sign-in.
    required property QtObject sheet

    padding: 20

    ColumnLayout {
        spacing: 12

        Label {
            objectName: "title"
            text: qsTr("Continue in your browser")
            font.bold: true
            font.pixelSize: 16
        }
        Label {
            text: qsTr("Finish signing in in the browser window that opened.")
            wrapMode: Text.WordWrap
            Layout.preferredWidth: 300
        }
        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            Layout.alignment: Qt.AlignRight
            onClicked: root.sheet.cancel()
        }
    }
}
