import QtQuick
import Owlvana

// The about block at the end of the settings: the app icon and its version, and who made
// it, centred without a card behind it.
Item {
    id: about

    property string versionText

    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            AppIconPreview {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 75
                height: 75
            }
            Text {
                objectName: "versionText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: about.versionText
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Made in the 🇺🇸 by")
                color: Theme.secondaryLabel
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.Medium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Brightmoor Software")
                color: Theme.label
                font.pixelSize: Theme.subheadlineSize
                font.bold: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
