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

    // Said once when the history cannot keep new answers.
    AlertDialog {
        title: qsTr("Error")
        message: StoreNotice.message
        cancelText: qsTr("OK")
        visible: StoreNotice.presented
        onCancelled: StoreNotice.dismiss()
    }
}
