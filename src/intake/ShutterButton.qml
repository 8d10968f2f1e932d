import QtQuick
import QtQuick.Controls
import Owlvana

// The shutter: an 80-point ring, filled with the accent colour once a photo has been
// taken (then it crops), with a checkmark then, or a lock while the camera is disabled.
// Tab reaches it; Space, Enter and Return press it.
AccessibleButton {
    id: shutter

    property bool capturedPhoto: false
    property bool cameraEnabled: true

    implicitWidth: 80
    implicitHeight: 80
    text: capturedPhoto ? qsTr("Crop Photo") : qsTr("Take Photo")
    showsToolTip: true

    background: Item {
        KeyboardFocusRing {
            anchors.fill: parent
            anchors.margins: -6
            radius: width / 2
            shown: shutter.visualFocus
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            // Fades from a clear accent, not from transparent black, so it never darkens.
            color: shutter.capturedPhoto ? Theme.accent
                                         : Theme.tinted(Theme.accent, 0)
            border.color: Theme.overlayLabel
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
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            visible: shutter.capturedPhoto || !shutter.cameraEnabled
            name: shutter.capturedPhoto ? "checkmark" : "lock.fill"
            color: Theme.overlayLabel
            size: 28
            weight: "semibold"
        }
    }
}
