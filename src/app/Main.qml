import QtQuick
import QtQuick.Controls
import Owlvana

// The app's one window. Its size, position and icon are set before it is first shown
// (`WindowPlacement`): a first size from the screen, then the size the student left it at.
ApplicationWindow {
    id: window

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
