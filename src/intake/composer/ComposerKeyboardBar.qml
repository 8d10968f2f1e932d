import QtQuick
import Owlvana

// The bar above the on-screen keyboard while the question is being typed.
Rectangle {
    id: bar

    signal closeKeyboardRequested

    objectName: "keyboardBar"
    height: visible ? 44 : 0
    color: Theme.secondarySystemBackground

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.separator
    }

    AppToolbarButton {
        objectName: "keyboardCloseButton"
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        height: parent.height
        text: qsTr("Close Keyboard")
        symbol: "keyboard.chevron.compact.down"
        // Pressing it must not take the focus from the question before it closes.
        focusPolicy: Qt.NoFocus
        onClicked: bar.closeKeyboardRequested()
    }
}
