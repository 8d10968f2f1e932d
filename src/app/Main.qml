import QtQuick
import QtQuick.Controls

// The app's one window, phone-sized and portrait.
ApplicationWindow {
    id: window

    width: 390
    height: 844
    visible: true
    title: qsTr("Owlvana")

    Label {
        anchors.centerIn: parent
        text: qsTr("Owlvana")
        font.pixelSize: 28
        font.weight: Font.DemiBold
        Accessible.name: text
    }
}
