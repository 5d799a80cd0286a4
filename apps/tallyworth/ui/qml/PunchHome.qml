import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The punch screen: who is signed in and the sync state, the running clock, the project
// form or the open punch, the punch button, notes, today's totals and the last error;
// "Sign Out" in the toolbar.
Page {
    id: page
    objectName: "punchHome"

    readonly property TimeStore store: AppEnvironment.store

    // The frame's minimum width. The content's own widths stay out of it: texts wrap to
    // the width they get, and a width taken from the window would hold the window at it.
    implicitWidth: 360
    implicitHeight: Math.max(480, stack.implicitHeight + 32) + (header ? header.implicitHeight : 0)

    PunchScreen {
        id: screen
        store: page.store
    }
    PunchCommand {
        id: command
        store: page.store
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

        // 1: the user and the sync badge
        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                objectName: "userBlock"
                visible: page.store.user !== undefined
                spacing: 2
                WXText {
                    objectName: "userName"
                    text: page.store.user ? page.store.user.name : ""
                    textStyle: WXTextStyle.Headline
                }
                WXText {
                    objectName: "userOrg"
                    text: page.store.user ? page.store.user.org : ""
                    textStyle: WXTextStyle.Caption
                    color: WXColors.secondary
                }
            }
            Item { Layout.fillWidth: true }
            SyncBadge {
                objectName: "syncBadge"
                syncState: screen.syncState
            }
        }

        // 2: the running clock
        RunningClock {
            objectName: "runningClock"
            Layout.alignment: Qt.AlignHCenter
            store: page.store
            screen: screen
        }

        // 3: the project form while clocked out
        ColumnLayout {
            objectName: "projectForm"
            visible: !page.store.isClockedIn
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                WXText { text: qsTr("Project") }
                ComboBox {
                    id: picker
                    objectName: "projectPicker"
                    Layout.fillWidth: true
                    model: screen.projectEntries
                    currentIndex: screen.projectEntry
                    displayText: currentIndex < 0 ? "" : currentText
                    indicator: WXSymbol {
                        x: parent.width - width - 6
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.up.chevron.down"
                        font.pixelSize: 16
                    }
                    delegate: WXMenuItem {
                        required property int index
                        required property string modelData
                        width: ListView.view.width
                        text: modelData
                        highlighted: picker.highlightedIndex === index
                    }
                    onActivated: index => screen.projectEntry = index
                    Accessible.name: qsTr("Project")
                }
            }
            TextField {
                objectName: "taskField"
                Layout.fillWidth: true
                placeholderText: qsTr("Task (required)")
                text: page.store.task
                onTextEdited: page.store.task = text
                Accessible.name: placeholderText
            }
        }

        // 3: the open punch while clocked in
        ColumnLayout {
            objectName: "openPunchBlock"
            visible: page.store.isClockedIn && page.store.openPunch !== undefined
            Layout.alignment: Qt.AlignHCenter
            spacing: 2

            WXText {
                objectName: "openPunchTask"
                Layout.alignment: Qt.AlignHCenter
                visible: screen.openPunchTask !== undefined
                text: screen.openPunchTask ?? ""
                textStyle: WXTextStyle.Subheadline
            }
            WXText {
                objectName: "openPunchSince"
                Layout.alignment: Qt.AlignHCenter
                text: screen.openPunchSince
                textStyle: WXTextStyle.Caption
                color: WXColors.secondary
            }
        }

        // 4: the punch button
        WXProminentButton {
            objectName: "punchButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            topPadding: 16
            bottomPadding: 16
            text: command.title
            textStyle: WXTextStyle.Title2
            fontWeight: Font.Bold
            busy: page.store.isBusy
            tint: page.store.isClockedIn ? WXColors.orange : WXTheme.accent
            enabled: command.enabled
            Accessible.description: command.accessibilityHint
            onClicked: command.trigger()
        }

        // 5: offline
        WXLabel {
            objectName: "offlineNote"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: stack.width
            visible: !page.store.isOnline
            symbol: "wifi.slash"
            text: qsTr("Offline — punches are stamped now on this device and sync automatically when you're back online.")
            textStyle: WXTextStyle.Footnote
            color: WXColors.secondary
        }

        // 6: queued punches
        WXLabel {
            objectName: "queuedNote"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: stack.width
            visible: page.store.queuedCount > 0
            symbol: "arrow.triangle.2.circlepath"
            text: screen.queuedNote
            textStyle: WXTextStyle.Footnote
            color: WXColors.orange
        }

        // 7: today's totals
        RowLayout {
            objectName: "summary"
            Layout.alignment: Qt.AlignHCenter
            spacing: 24
            Accessible.role: Accessible.StaticText
            Accessible.name: sessions.text + " " + sessionsLabel.text + ", " + booked.text + " " + bookedLabel.text

            ColumnLayout {
                WXMonospacedDigits {
                    id: sessions
                    objectName: "sessionsCount"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("%1").arg(page.store.sessions)
                    textStyle: WXTextStyle.Title3
                    font.weight: Font.DemiBold
                }
                WXText {
                    id: sessionsLabel
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Sessions")
                    textStyle: WXTextStyle.Caption
                    color: WXColors.secondary
                }
            }
            ColumnLayout {
                WXMonospacedDigits {
                    id: booked
                    objectName: "bookedTotal"
                    Layout.alignment: Qt.AlignHCenter
                    text: screen.bookedTotal
                    textStyle: WXTextStyle.Title3
                    font.weight: Font.DemiBold
                }
                WXText {
                    id: bookedLabel
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Booked today")
                    textStyle: WXTextStyle.Caption
                    color: WXColors.secondary
                }
            }
        }

        // 8: the last error
        WXText {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: page.store.lastError !== undefined
            text: visible ? page.store.lastError : ""
            textStyle: WXTextStyle.Callout
            color: WXColors.red
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        // 9: the rest of the height
        Item { Layout.fillHeight: true }
    }
}
