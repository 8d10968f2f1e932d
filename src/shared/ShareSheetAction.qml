import QtQuick
import QtQuick.Controls
import Owlvana

// One action of the share sheet: a round symbol with its title below.
AccessibleButton {
    id: action

    property string symbol

    implicitWidth: 76
    implicitHeight: 84

    contentItem: Column {
        spacing: 6
        opacity: action.pressed ? 0.5 : 1.0

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: 28
            color: Theme.tertiarySystemBackground

            SymbolImage {
                anchors.centerIn: parent
                name: action.symbol
                color: Theme.label
                size: Theme.symbolLarge
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: action.text
            font.pixelSize: Theme.captionSize
            color: Theme.label
        }
    }
    background: FocusRing {
        shown: action.visualFocus
        radius: 12
    }
}
