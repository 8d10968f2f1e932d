import QtQuick
import QtQuick.Controls
import Owlvana

// The add-option alert: a field for the option's text, Cancel and Add Choice. It shows while
// the view model presents it; Enter in the field adds, Escape cancels.
AlertDialog {
    id: alert

    required property ManualQuestionVM vm

    objectName: "addChoiceAlert"
    parent: Overlay.overlay
    visible: vm.addChoiceAlertPresented
    title: qsTr("Add a Choice")
    message: qsTr("What should this option say?")
    confirmText: qsTr("Add Choice")
    initialFocusItem: optionField
    onCancelled: alert.vm.cancelAddChoice()
    onConfirmed: alert.vm.confirmAddChoice()

    fields: TextField {
        id: optionField

        objectName: "optionField"
        width: alert.width - 32
        text: alert.vm.choiceText
        placeholderText: qsTr("Enter your option")
        placeholderTextColor: Theme.placeholderText
        color: Theme.label
        font.pixelSize: Theme.bodySize
        font.weight: Font.Medium
        Accessible.name: qsTr("Enter your option")
        onTextChanged: if (text !== alert.vm.choiceText) alert.vm.choiceText = text
        onAccepted: alert.vm.confirmAddChoice()
        background: Rectangle {
            radius: 6
            color: Theme.systemBackground
            border.color: Theme.separator
            border.width: 1
        }
    }
}
