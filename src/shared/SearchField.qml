import QtQuick
import Owlvana
import QtQuick.Controls

// The rounded search field of a list screen: magnifying glass, text, clear button.
TextField {
    id: field

    placeholderText: qsTr("Search")
    placeholderTextColor: Theme.secondaryLabel
    color: Theme.label
    selectionColor: Theme.accent
    selectedTextColor: Theme.textOnAccent
    font.pixelSize: Theme.bodySize
    leftPadding: 34
    rightPadding: field.text.length > 0 ? 34 : 10
    topPadding: 7
    bottomPadding: 7
    implicitHeight: 36

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
    Accessible.searchEdit: true
    // Escape first empties the field; an empty field lets it through (to close the screen).
    Keys.onEscapePressed: event => {
        if (field.text.length > 0)
            field.clear();
        else
            event.accepted = false;
    }

    background: Rectangle {
        radius: 10
        color: Theme.tertiaryFill
    }

    SymbolImage {
        anchors.left: parent.left
        anchors.leftMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 17
        color: Theme.secondaryLabel
    }

    AccessibleButton {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: parent.height
        visible: field.text.length > 0
        // Escape clears the field from the keyboard; the button is for pointers only.
        focusPolicy: Qt.NoFocus
        text: qsTr("Clear Text")
        onClicked: field.clear()
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark.circle.fill"
                size: 17
                color: Theme.secondaryLabel
            }
        }
        background: null
    }
}
