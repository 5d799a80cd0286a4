import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The punch screen: who is signed in and the sync state, the running clock, the project
// form or the open punch, the punch button, today's totals, and under them the notes and
// the last error in a bounded area that scrolls; "Sign Out" in the toolbar.
Page {
    id: page
    objectName: "punchHome"

    readonly property TimeStore store: AppEnvironment.store
    // The window's punch command, which the menu's command shares.
    required property PunchCommand command

    // The frame's minimum width. The content's own widths stay out of it: texts wrap to
    // the width they get, and a width taken from the window would hold the window at it.
    implicitWidth: 360
    implicitHeight: Math.max(480, stack.implicitHeight + 32) + (header ? header.implicitHeight : 0)

    PunchScreen {
        id: punchScreen
        store: page.store
    }
    PunchNotes {
        id: punchNotes
        store: page.store
        screen: punchScreen
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "signOutButton"
                text: qsTr("Sign Out")
                onClicked: page.store.startSignOut()
            }
        }
    }

    ColumnLayout {
        id: stack
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        UserHeader {
            Layout.fillWidth: true
            store: page.store
            screen: punchScreen
        }
        RunningClock {
            objectName: "runningClock"
            Layout.alignment: Qt.AlignHCenter
            store: page.store
            screen: punchScreen
        }
        ProjectForm {
            objectName: "projectForm"
            visible: !page.store.isClockedIn
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            store: page.store
            // As the punch button would be pressed.
            onTaskAccepted: if (page.command.enabled) page.command.trigger()
        }
        // Made only while shown, and by address: not even compiled before a clock-in.
        Loader {
            objectName: "openPunchBlock"
            active: page.store.isClockedIn && page.store.openPunch.valid
            visible: active
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Component.onCompleted: setSource(Qt.resolvedUrl("OpenPunchBlock.qml"),
                                             { store: page.store, screen: punchScreen })
        }
        WXProminentButton {
            objectName: "punchButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            topPadding: 16
            bottomPadding: 16
            text: page.command.title
            textStyle: WXTextStyle.Title2
            fontWeight: Font.Bold
            busy: page.store.isBusy
            tint: page.store.isClockedIn ? WXColors.orange : WXTheme.accent
            enabled: page.command.enabled
            Accessible.description: page.command.accessibilityHint
            onClicked: page.command.trigger()
        }
        TodayTotals {
            objectName: "summary"
            Layout.alignment: Qt.AlignHCenter
            store: page.store
            screen: punchScreen
        }
        // Two lines of notes are kept; more scroll unless the window has room to spare.
        MessageArea {
            objectName: "messageArea"
            reservedHeight: 64
            spacing: 16
            notes: punchNotes.list
            error: punchScreen.errorText
        }

        // Takes the rest of the height.
        Item { Layout.fillHeight: true }
    }
}
