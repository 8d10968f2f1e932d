import QtQuick
import Owlvana

// The Choices section's card: the lettered options and the Add Choice row under them.
Rectangle {
    id: card

    required property ManualQuestionVM vm
    property bool editing: false

    objectName: "choicesSection"
    radius: Theme.cornerRadius
    clip: true
    color: Theme.secondaryGroupedBackground
    implicitHeight: choiceColumn.implicitHeight

    Column {
        id: choiceColumn

        width: parent.width

        Repeater {
            model: card.vm.choices

            delegate: ComposerChoiceRow {
                required property int index
                required property var modelData

                width: choiceColumn.width
                vm: card.vm
                editing: card.editing
                rowIndex: index
                prefix: modelData.prefix
                choiceText: modelData.text
            }
        }

        ComposerAddChoiceButton {
            width: parent.width
            enabled: card.vm.canAddChoice
            squareTop: card.vm.choiceCount > 0
            onClicked: card.vm.requestAddChoice()
        }
    }
}
