import QtQuick
import QtQuick.Controls
import Owlvana

// The shutter: an 80-point ring, filled with the accent colour once a photo has been
// taken (then it crops), with a checkmark then, or a lock while the camera is disabled.
AbstractButton {
    id: shutter

    property bool capturedPhoto: false
    property bool cameraEnabled: true

    implicitWidth: 80
    implicitHeight: 80
    text: capturedPhoto ? qsTr("Crop Photo") : qsTr("Take Photo")
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: width / 2
        color: shutter.capturedPhoto ? Theme.accent : "transparent"
        border.color: "white"
        border.width: 4
        scale: shutter.pressed ? 0.92 : 1.0

        Behavior on scale {
            NumberAnimation {
                duration: 100
            }
        }
        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            visible: shutter.capturedPhoto || !shutter.cameraEnabled
            name: shutter.capturedPhoto ? "checkmark" : "lock.fill"
            color: "white"
            size: 28
            weight: "semibold"
        }
    }
}
