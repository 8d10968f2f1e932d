import QtQuick
import QtQuick.Controls
import Owlvana

// What covers the home screen until the camera picture is ready.
Rectangle {
    color: Theme.systemBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Owlvana")

    // Swallows clicks meant for the screen below.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        anchors.centerIn: parent
        spacing: 8

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 75
            height: 75
            radius: 16
            color: Theme.accent

            SymbolImage {
                anchors.centerIn: parent
                name: "graduationcap.fill"
                color: Theme.overlayLabel
                size: 44
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Owlvana")
            font.pixelSize: Theme.largeTitleSize
            font.bold: true
            color: Theme.label
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Your Personal AI Tutor")
            font.pixelSize: Theme.calloutSize
            font.weight: Font.Medium
            color: Theme.secondaryLabel
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: Theme.padding
            running: parent.visible
            palette.dark: Theme.placeholderText
        }
    }
}
