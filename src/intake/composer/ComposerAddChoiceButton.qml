import QtQuick
import QtQuick.Controls
import Owlvana

// The accent row under the options that opens the add-option alert; its top corners are
// square while options sit above it.
AccessibleButton {
    id: button

    property bool squareTop: false

    objectName: "addChoiceButton"
    text: qsTr("Add Choice")
    height: 50

    background: Item {
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.4

        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerRadius
            color: Theme.accent
        }
        Rectangle {
            visible: button.squareTop
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: parent.height / 2
            color: Theme.accent
        }
        FocusRing {
            anchors.fill: parent
            anchors.margins: 3
            radius: 8
            border.color: Theme.textOnAccent
            shown: button.visualFocus
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "plus.square"
                color: Theme.textOnAccent
                size: Theme.bodySize + 2
                weight: "bold"
            }
            Label {
                text: qsTr(" Add Choice")
                color: Theme.textOnAccent
                font.pixelSize: Theme.bodySize
                font.bold: true
                height: button.height
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
