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
        objectName: "taskField"
        Layout.fillWidth: true
        placeholderText: qsTr("Task (required)")
        text: form.store.task
        onTextEdited: form.store.task = text
        Accessible.name: placeholderText
    }
}
