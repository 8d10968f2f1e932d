import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Owlvana

// One option: its letter and text. Swipe left to delete; in edit mode a delete button and a
// reorder handle. By keyboard, Delete removes the focused option and Ctrl+Up/Down moves it.
SwipeDelegate {
    id: row

    required property ManualQuestionVM vm
    property int rowIndex
    property string prefix
    property string choiceText
    property bool editing: false

    objectName: "choiceRow" + rowIndex
    height: 48
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: prefix + " " + choiceText
    swipe.enabled: !editing
    Keys.onDeletePressed: row.vm.removeChoice(row.rowIndex)
    Keys.onPressed: event => {
        if (!(event.modifiers & Qt.ControlModifier))
            return;
        if (event.key === Qt.Key_Up && row.rowIndex > 0) {
            row.vm.moveChoice(row.rowIndex, row.rowIndex - 1);
            event.accepted = true;
        } else if (event.key === Qt.Key_Down && row.rowIndex < row.vm.choiceCount - 1) {
            row.vm.moveChoice(row.rowIndex, row.rowIndex + 1);
            event.accepted = true;
        }
    }

    // The first row carries the card's rounded top corners.
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: row.rowIndex === 0 ? Theme.cornerRadius : 0
            color: Theme.secondaryGroupedBackground
        }
        Rectangle {
            visible: row.rowIndex === 0
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.height / 2
            color: Theme.secondaryGroupedBackground
        }
        FocusRing {
            anchors.fill: parent
            anchors.margins: 2
            radius: 8
            shown: row.visualFocus
        }
    }

    contentItem: Item {
        RowLayout {
            anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
            spacing: 8

            AccessibleButton {
                objectName: "deleteChoiceButton"
                text: qsTr("Delete")
                visible: row.editing
                implicitWidth: 28
                implicitHeight: 28
                // The row's Delete key does the same.
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "minus.circle.fill"
                        color: Theme.destructive
                        size: 22
                    }
                }
                onClicked: row.vm.removeChoice(row.rowIndex)
            }
            Label {
                text: row.prefix
                color: Theme.label
                font.pixelSize: Theme.bodySize
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: row.choiceText
                color: Theme.label
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
            }
            SymbolImage {
                objectName: "reorderHandle"
                visible: row.editing
                Accessible.ignored: false
                Accessible.role: Accessible.Grip
                Accessible.name: qsTr("Reorder")
                name: "line.3.horizontal"
                color: Theme.secondaryLabel
                size: 22
                fillMode: Image.Pad
                Layout.preferredWidth: 32
                Layout.fillHeight: true

                DragHandler {
                    target: null
                    yAxis.enabled: true
                    xAxis.enabled: false
                    onActiveChanged: {
                        if (!active) {
                            const to = Math.max(0, Math.min(row.vm.choiceCount - 1,
                                row.rowIndex + Math.round(translation.y / row.height)));
                            row.vm.moveChoice(row.rowIndex, to);
                        }
                    }
                }
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 16 }
            height: 1
            color: Theme.separator
            opacity: 0.6
        }
    }

    swipe.right: AccessibleButton {
        width: 88
        height: row.height
        anchors.right: parent.right
        text: qsTr("Delete")
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            color: Theme.destructive
        }
        contentItem: Label {
            text: qsTr("Delete")
            color: Theme.textOnAccent
            font.pixelSize: Theme.bodySize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: row.vm.removeChoice(row.rowIndex)
    }
}
