import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// A window's menu bar: File (new, close, quit) and Shift (the punch command).
MenuBar {
    id: bar
    objectName: "menuBar"

    required property ApplicationWindow window
    required property PunchCommand command

    WXMenu {
        title: qsTr("&File")
        // The shortcuts Linux desktops give these commands, whatever the platform
        // theme (whose StandardKey.Close may put Ctrl+F4 first).
        Action {
            objectName: "newWindowAction"
            text: qsTr("&New Window")
            shortcut: "Ctrl+N"
            onTriggered: bar.window.group.openWindow()
        }
        Action {
            text: qsTr("&Close Window")
            shortcut: "Ctrl+W"
            onTriggered: bar.window.close()
        }
        MenuSeparator {}
        Action {
            objectName: "quitAction"
            text: qsTr("&Quit")
            shortcut: "Ctrl+Q"
            onTriggered: Qt.quit()
        }
    }
    WXMenu {
        objectName: "shiftMenu"
        title: qsTr("&Shift")
        Action {
            objectName: "punchAction"
            text: bar.command.title
            // The one registration of the punch shortcut in a window: the punch button
            // performs the same command.
            shortcut: "Ctrl+Space"
            enabled: bar.command.enabled
            onTriggered: bar.command.trigger()
        }
    }
}
