import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// The project and task of the next punch, shown while clocked out.
ColumnLayout {
    id: form

    required property TimeStore store

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        WXText { text: qsTr("Project") }
        ComboBox {
            id: picker
            objectName: "projectPicker"
            Layout.fillWidth: true
            model: form.store.projects
            textRole: "name"
            valueRole: "id"
            // Follows the model's selection, looked up again when the list changes.
            currentIndex: form.store.projects.rowOf(form.store.selectedProjectID)
            // With nothing selected the picker asks for a project; a selection that the
            // list lacks shows empty.
            displayText: currentIndex >= 0 ? currentText
                         : form.store.selectedProjectID === undefined ? qsTr("Select project") : ""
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
        objectName: "taskField"
        Layout.fillWidth: true
        placeholderText: qsTr("Task (required)")
        text: form.store.task
        onTextEdited: form.store.task = text
        Accessible.name: placeholderText
    }
}
