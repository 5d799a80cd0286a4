import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// One window of the app's window group. The app sets the model and the theme on it, and
// gives it the group, which opens another window when asked.
ApplicationWindow {
    id: window

    // Opens another window on File > New Window.
    required property WindowGroup group

    readonly property TimeStore store: AppEnvironment.store

    title: home.title
    width: 440
    height: 640
    minimumWidth: home.implicitWidth
    minimumHeight: home.implicitHeight + menuBar.implicitHeight

    // The menu bar is built right after the first frame; until then its space is kept
    // (the height the Fusion bar takes: its items' text line and padding, at least 20).
    property bool firstFrameShown: false
    Connections {
        target: window
        enabled: !window.firstFrameShown
        function onFrameSwapped() { window.firstFrameShown = true }
    }
    FontMetrics {
        id: menuFont
        font: window.font
    }

    PunchCommand {
        id: command
        store: window.store
    }

    // The punch shortcut until the menu's action carries it: one registration at a time.
    Shortcut {
        objectName: "earlyPunchShortcut"
        sequence: "Ctrl+Space"
        enabled: menus.status !== Loader.Ready && command.enabled
        onActivated: command.trigger()
    }

    menuBar: Item {
        objectName: "menuBarSpace"
        implicitHeight: menus.item ? menus.item.implicitHeight : Math.max(20, Math.ceil(menuFont.height) + 12)

        Loader {
            id: menus
            objectName: "menuBarLoader"
            active: window.firstFrameShown
            width: parent.width
            sourceComponent: MenuBar {
                objectName: "menuBar"
                WXMenu {
                    title: qsTr("&File")
                    // The shortcuts Linux desktops give these commands, whatever the platform
                    // theme (whose StandardKey.Close may put Ctrl+F4 first).
                    Action {
                        objectName: "newWindowAction"
                        text: qsTr("&New Window")
                        shortcut: "Ctrl+N"
                        onTriggered: window.group.openWindow()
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
        }
    }

    PunchHomeView {
        id: home
        anchors.fill: parent
    }
}
