import QtQuick
import Owlvana

// A small suggestion under a message: its title in the accent colour on an outlined capsule.
AccessibleButton {
    id: button

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12

    background: Rectangle {
        radius: height / 2
        color: button.pressed ? Theme.answerBubble : "transparent"
        border.width: 1
        border.color: Theme.accent
        opacity: button.enabled ? 1.0 : 0.4

        FocusRing {
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            shown: button.visualFocus
        }
    }
    contentItem: Text {
        text: button.text
        color: Theme.accent
        font.pixelSize: Theme.subheadlineSize
        font.weight: Font.DemiBold
        verticalAlignment: Text.AlignVCenter
    }
}
