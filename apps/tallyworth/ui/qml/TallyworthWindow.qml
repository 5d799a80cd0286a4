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
        // Once the frame is out: not in the same handling, which would hold it up.
        function onFrameSwapped() { Qt.callLater(() => { window.firstFrameShown = true }) }
    }
    FontMetrics {
        id: menuFont
        font: window.font
    }

    // The window's one punch command: the punch screen's button and the menu's command.
    PunchCommand {
        id: punchCommand
        store: window.store
    }

    // The punch shortcut until the menu's action carries it: one registration at a time.
    Shortcut {
        objectName: "earlyPunchShortcut"
        sequence: "Ctrl+Space"
        enabled: menus.status !== Loader.Ready && punchCommand.enabled
        onActivated: punchCommand.trigger()
    }

    menuBar: Item {
        objectName: "menuBarSpace"
        implicitHeight: menus.item ? menus.item.implicitHeight : Math.max(20, Math.ceil(menuFont.height) + 12)

        Loader {
            id: menus
            objectName: "menuBarLoader"
            width: parent.width
        }
    }
    // Loaded by address, so that the menus' types are not even compiled before the first
    // frame.
    onFirstFrameShownChanged: {
        menus.setSource(Qt.resolvedUrl("TallyworthMenuBar.qml"), { window: window, command: punchCommand })
        // The frame's size is known once the window is shown.
        WindowPlacement.keepInside(window)
    }
    // Inside the screen's available area, whatever the window manager would choose.
    Component.onCompleted: WindowPlacement.placeNew(window)

    PunchHomeView {
        id: home
        anchors.fill: parent
        command: punchCommand
    }
}
