import QtQuick
import Owlvana

// The centred empty state: a symbol `imageSize` points wide in the placeholder colour,
// the title in the title style, bold, and the message in the body style, secondary colour.
Item {
    id: view

    property string title
    property string message
    property string image
    property real imageSize: 75

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 32

    Accessible.role: Accessible.StaticText
    Accessible.name: view.title + ". " + view.message

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(view.width - 2 * Theme.padding, 340)
        spacing: 6

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: view.image
            size: view.imageSize
            color: Theme.placeholderText
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.title
            color: Theme.label
            font.pixelSize: Theme.titleSize
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.message
            color: Theme.secondaryLabel
            font.pixelSize: Theme.bodySize
        }
    }
}
