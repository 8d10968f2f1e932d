import QtQuick
import QtQuick.Controls
import Owlvana

// A button drawn as its title in the accent colour (Edit, Done, Cancel beside a row): the
// title dims while pressed, `bold` sets it in the semibold weight, and a ring shows while it
// has the keyboard focus.
AccessibleButton {
    id: button

    property bool bold: false
    property int horizontalAlignment: Text.AlignHCenter

    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 32
    leftPadding: 8
    rightPadding: 8

    background: FocusRing {
        shown: button.visualFocus
        radius: 6
    }
    contentItem: Label {
        text: button.text
        color: Theme.accent
        opacity: button.enabled ? (button.down ? 0.5 : 1) : 0.4
        font.pixelSize: Theme.bodySize
        font.weight: button.bold ? Font.DemiBold : Font.Normal
        horizontalAlignment: button.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
    }
}
