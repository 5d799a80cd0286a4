import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// The root of every window: the sign-in screen while signed out, the punch screen once
// ready, and the window's start-up check when it is first shown.
Page {
    id: root

    readonly property TimeStore store: AppEnvironment.store
    // The window's punch command, for the punch screen.
    required property PunchCommand command

    title: qsTr("Tallyworth")
    padding: 0

    // By address: only the screen shown is compiled, not the other one as well. The punch
    // screen is given the window's command as it is made.
    Loader {
        id: screen
        objectName: "screen"
        anchors.fill: parent
    }
    readonly property bool showsPunchScreen: !!(root.store && root.store.isReady)
    function showScreen() {
        const url = Qt.resolvedUrl(showsPunchScreen ? "PunchHome.qml" : "SignInView.qml")
        // Setting a screen again would make it anew.
        if (screen.source.toString() === url.toString())
            return
        if (showsPunchScreen)
            screen.setSource(url, { command: root.command })
        else
            screen.setSource(url)
    }
    onShowsPunchScreenChanged: showScreen()
    Component.onCompleted: showScreen()
    implicitWidth: screen.implicitWidth
    implicitHeight: screen.implicitHeight

    // The check's request goes after the window's first frame, not before it.
    property bool firstFrameShown: false
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        // Once the frame is out: not in the same handling, which would hold it up.
        function onFrameSwapped() { Qt.callLater(() => { root.firstFrameShown = true }) }
    }
    StartupCheck {
        objectName: "startupCheck"
        store: root.store
        active: root.firstFrameShown && root.Window.window !== null && root.Window.window.visible
    }
}
