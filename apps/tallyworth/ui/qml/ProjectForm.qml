import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The project and task of the next punch, shown while clocked out.
ColumnLayout {
    id: form

    required property TimeStore store
    // Return or Enter in the task field.
    signal taskAccepted()

    spacing: 8

    ProjectChoices {
        id: choices
        projects: form.store.projects
        selectedID: form.store.selectedProjectID
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        WXText { text: qsTr("Project") }
        ComboBox {
            id: picker
            objectName: "projectPicker"
            Layout.fillWidth: true
            model: choices
            textRole: "name"
            valueRole: "id"
            currentIndex: choices.selectedRow
            // A selection the list lacks shows empty.
            displayText: currentIndex < 0 ? "" : currentText
            indicator: WXSymbol {
                x: parent.width - width - 6
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.up.chevron.down"
                font.pixelSize: 16
            }
            delegate: WXMenuItem {
                required property int index
                required property string name
                width: ListView.view.width
                text: name
                highlighted: picker.highlightedIndex === index
            }
            onActivated: index => form.store.selectedProjectID = valueAt(index)
            Accessible.name: qsTr("Project")
        }
    }
    TextField {
        id: taskField
        objectName: "taskField"
        Layout.fillWidth: true
        placeholderText: qsTr("Task (required)")
        // The time service takes no longer task, counted as it counts.
        validator: TaskValidator { id: taskLimit }
        text: form.store.task
        onTextEdited: form.store.task = text
        // Return or Enter.
        onAccepted: form.taskAccepted()
        Accessible.name: placeholderText
        Accessible.description: limitNote.text
    }
    WXText {
        id: limitNote
        objectName: "taskLimitNote"
        Layout.fillWidth: true
        // A task has no more characters than UTF-16 units: counted only once it may be full.
        visible: taskField.length >= taskLimit.longest && taskLimit.length(taskField.text) >= taskLimit.longest
        text: visible ? qsTr("A task has at most %1 characters.").arg(taskLimit.longest) : ""
        textStyle: WXTextStyle.Caption
        color: WXColors.secondary
        horizontalAlignment: Text.AlignHCenter
    }
}
