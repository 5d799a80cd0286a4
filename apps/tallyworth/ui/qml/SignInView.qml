import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// Work e-mail and password, Sign In, and the model's busy state and last error.
Item {
    id: view
    objectName: "signInView"

    readonly property TimeStore store: AppEnvironment.store

    // The frame's minimum width; the error text wraps within it rather than widening it,
    // and scrolls within its area rather than lengthening it.
    implicitWidth: 360
    implicitHeight: Math.max(440, stack.implicitHeight + 48)

    SignInForm {
        id: form
        store: view.store
        email: emailField.text
        password: passwordField.text
    }

    ColumnLayout {
        id: stack
        // The whole width is offered; the field block and the button take up to 340 of it.
        anchors.centerIn: parent
        width: view.width - 48
        spacing: 16

        WXSymbol {
            Layout.alignment: Qt.AlignHCenter
            name: "clock.badge.checkmark"
            font.pixelSize: 48
            color: palette.highlight
        }
        WXText {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Sign in to Tallyworth")
            textStyle: WXTextStyle.Title2
            font.weight: Font.Bold
        }
        WXText {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Use your Quiltmoor workspace credentials.")
            textStyle: WXTextStyle.Subheadline
            color: WXColors.secondary
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 340
            spacing: 8

            TextField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: qsTr("Work email")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: placeholderText
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                placeholderText: qsTr("Password")
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: placeholderText
                onAccepted: form.submit()
            }
        }
        WXProminentButton {
            objectName: "signInButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 340
            text: qsTr("Sign In")
            busy: view.store !== null && view.store.isBusy
            enabled: form.canSubmit
            onClicked: form.submit()
        }
        // Its room is kept while there is no error, so that the form stays where it is
        // when one comes; a long one scrolls.
        MessageArea {
            objectName: "messageArea"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 360
            reservedHeight: 64
            error: form.errorText
        }
    }
}
