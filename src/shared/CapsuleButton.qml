import QtQuick
import Owlvana

// A prominent button: symbol and title on an accent capsule.
AccessibleButton {
    id: button

    property string symbol

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 44
    leftPadding: Theme.padding
    rightPadding: Theme.padding

    background: Rectangle {
        radius: height / 2
        color: Theme.accent
        opacity: button.enabled ? (button.pressed ? 0.7 : 1.0) : 0.4

        FocusRing {
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            border.color: Theme.textOnAccent
            shown: button.visualFocus
        }
    }
    contentItem: Row {
        spacing: 8

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.symbol.length > 0
            name: button.symbol
            color: Theme.textOnAccent
            size: Theme.symbolSmall
            weight: "medium"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: Theme.textOnAccent
            font.pixelSize: Theme.calloutSize
            font.weight: Font.DemiBold
        }
    }
}
