import QtQuick
import QtQuick.Controls
import Owlvana

// One way to reach support: the icon in the accent colour, the title, a chevron; on the
// secondary grouped background with 10-point corners. The whole row is tappable.
AccessibleButton {
    id: cell

    property string title
    property string image

    text: title
    implicitHeight: 56
    Accessible.name: title
    opacity: enabled ? 1.0 : 0.45

    background: Rectangle {
        radius: Theme.cornerRadius
        color: cell.down ? Theme.rowPressed : Theme.secondaryGroupedBackground

        FocusRing {
            anchors.fill: parent
            radius: Theme.cornerRadius
            shown: cell.visualFocus
        }
    }
    contentItem: null

    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: cell.image
            size: Theme.symbolLarge
            color: Theme.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: cell.title
            color: Theme.label
            font.pixelSize: Theme.bodySize
        }
    }
    SymbolImage {
        anchors.right: parent.right
        anchors.rightMargin: Theme.padding
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 15
        weight: "medium"
        color: Theme.placeholderText
    }
}
