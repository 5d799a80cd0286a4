import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// One window of the app's window group. The app sets the model and the theme on it, and
// opens another window when it asks for one.
ApplicationWindow {
    id: window

    // File > New Window.
    signal newWindowRequested()

    readonly property TimeStore store: AppEnvironment.store

    title: home.title
    width: 440
    height: 640
    minimumWidth: home.implicitWidth
    minimumHeight: home.implicitHeight + menuBar.implicitHeight

    PunchCommand {
        id: command
        store: window.store
    }

    menuBar: MenuBar {
        WXMenu {
            title: qsTr("&File")
            // The shortcuts Linux desktops give these commands, whatever the platform theme
            // (whose StandardKey.Close may put Ctrl+F4 first).
            Action {
                text: qsTr("&New Window")
                shortcut: "Ctrl+N"
                onTriggered: window.newWindowRequested()
            }
            Action {
                text: qsTr("&Close Window")
                shortcut: "Ctrl+W"
                onTriggered: window.close()
            }
            MenuSeparator {}
            Action {
                text: qsTr("&Quit")
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        WXMenu {
            objectName: "shiftMenu"
            title: qsTr("Shift")
            Action {
                objectName: "punchAction"
                text: command.title
                // The one registration of the punch shortcut in a window: the punch button
                // performs the same command.
                shortcut: "Ctrl+Space"
                enabled: command.enabled
                onTriggered: command.trigger()
            }
        }
    }

    PunchHomeView {
        id: home
        anchors.fill: parent
    }
}
