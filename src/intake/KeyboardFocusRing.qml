import QtQuick
import Owlvana

// The ring around a control of the camera screen that has the keyboard focus: white with a
// dark edge, so that it shows over a bright page and a dark desk alike.
Rectangle {
    property bool shown: false

    color: "transparent"
    visible: shown
    border.width: 2
    border.color: Theme.overlayLabel

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: parent.radius + 2
        color: "transparent"
        border.width: 2
        border.color: Theme.veil(0.45)
    }
}
