import QtQuick
import QtQuick.Controls
import Wexfield.UI
import Tallyworth.UI

// The root of every window: the sign-in screen while signed out, the punch screen once
// ready, and the window's start-up check when it is first shown.
Page {
    id: root

    readonly property TimeStore store: AppEnvironment.store

    title: qsTr("Tallyworth")
    padding: 0

    Loader {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: root.store && root.store.isReady ? punchHome : signIn
    }
    implicitWidth: screen.implicitWidth
    implicitHeight: screen.implicitHeight

    Component {
        id: signIn
        SignInView {}
    }
    Component {
        id: punchHome
        PunchHome {}
    }

    // The check's request goes after the window's first frame, not before it.
    property bool firstFrameShown: false
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        function onFrameSwapped() { root.firstFrameShown = true }
    }
    StartupCheck {
        objectName: "startupCheck"
        store: root.store
        active: root.firstFrameShown && root.Window.window !== null && root.Window.window.visible
    }
}
