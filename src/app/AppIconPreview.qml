import QtQuick
import Owlvana

// The app icon as the screens preview it (onboarding, about block): an owl's face on the
// accent colour, drawn rather than loaded, so it scales to any size.
Item {
    id: icon

    implicitWidth: 75
    implicitHeight: 75

    readonly property real unit: Math.min(width, height) / 100

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Owlvana")

    Rectangle {
        id: tile
        anchors.centerIn: parent
        width: 100 * icon.unit
        height: width
        radius: 22 * icon.unit
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(Theme.accent, 1.35) }
            GradientStop { position: 1.0; color: Qt.darker(Theme.accent, 1.25) }
        }

        // Ear tufts.
        Repeater {
            model: [-1, 1]
            Rectangle {
                required property int modelData
                x: tile.width / 2 + modelData * 27 * icon.unit - width / 2
                y: 14 * icon.unit
                width: 20 * icon.unit
                height: 20 * icon.unit
                rotation: 45
                radius: 4 * icon.unit
                color: Qt.darker(Theme.accent, 1.5)
            }
        }
        // Face.
        Rectangle {
            x: 14 * icon.unit
            y: 22 * icon.unit
            width: 72 * icon.unit
            height: 66 * icon.unit
            radius: width / 2
            color: Qt.darker(Theme.accent, 1.5)
        }
        // Eyes.
        Repeater {
            model: [-1, 1]
            Rectangle {
                id: eye
                required property int modelData
                x: tile.width / 2 + modelData * 16 * icon.unit - width / 2
                y: 34 * icon.unit
                width: 30 * icon.unit
                height: width
                radius: width / 2
                color: Theme.appIconEye

                Rectangle {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: -eye.modelData * 1.5 * icon.unit
                    width: 14 * icon.unit
                    height: width
                    radius: width / 2
                    color: Theme.appIconPupil
                }
            }
        }
        // Beak.
        Rectangle {
            x: tile.width / 2 - width / 2
            y: 60 * icon.unit
            width: 11 * icon.unit
            height: 11 * icon.unit
            rotation: 45
            radius: 2 * icon.unit
            color: Theme.appIconBeak
        }
    }
}
