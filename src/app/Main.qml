import QtQuick
import QtQuick.Controls
import Owlvana

// The app's one window, phone-sized and portrait.
ApplicationWindow {
    id: window

    width: 390
    height: 844
    visible: true
    title: qsTr("Owlvana")

    ScannerView {
        anchors.fill: parent
    }
}
