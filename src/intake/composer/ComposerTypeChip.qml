import QtQuick
import QtQuick.Controls
import Owlvana

// One question type of the chip row: its symbol and translated name on a capsule, tinted
// while selected. The untranslated type name is the accessible name.
AccessibleButton {
    id: chip

    required property int index
    required property string modelData
    required property ManualQuestionVM vm
    readonly property bool selected: index === vm.questionType

    objectName: "typeChip" + index
    text: modelData
    height: 40
    padding: 10
    Accessible.checkable: true
    Accessible.checked: selected

    contentItem: Row {
        spacing: 6

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.vm.iconName(chip.modelData)
            color: chip.selected ? Theme.accent : Theme.secondaryLabel
            size: Theme.symbolSmall
        }
        Label {
            text: qsTranslate("QuestionTypes", chip.modelData)
            color: chip.selected ? Theme.accent : Theme.secondaryLabel
            font.pixelSize: Theme.bodySize
            font.weight: Font.Medium
            height: parent.height
            verticalAlignment: Text.AlignVCenter
        }
    }
    background: Rectangle {
        radius: height / 2
        color: chip.selected ? Theme.tinted(Theme.accent, 0.2) : Theme.secondaryGroupedBackground
        border.width: chip.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
