import QtQuick
import Owlvana

// One voice row of the inset-grouped list: the voice's name and, for the current voice, a
// checkmark in the accent colour. The list rounds the first and last row of a section.
AbstractButtonRow {
    id: cell

    property string voiceName
    property bool isCurrent: false

    text: voiceName

    Text {
        anchors.left: parent.left
        anchors.leftMargin: Theme.padding
        anchors.right: check.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: cell.voiceName
        color: Theme.label
        font.pixelSize: Theme.bodySize
        elide: Text.ElideRight
    }
    SymbolImage {
        id: check
        anchors.right: parent.right
        anchors.rightMargin: Theme.padding
        anchors.verticalCenter: parent.verticalCenter
        visible: cell.isCurrent
        name: "checkmark"
        size: 20
        weight: "medium"
        color: Theme.accent
    }
}
