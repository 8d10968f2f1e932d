import QtQuick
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
        id: column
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
    }

    // The spinner is made after the first frame: its controls module is not needed for the
    // first picture of the window. It sits below the column, so the column never moves.
    Loader {
        anchors.top: column.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        asynchronous: true
        active: parent.visible
        source: Qt.resolvedUrl("LaunchSpinner.qml")
    }
}
