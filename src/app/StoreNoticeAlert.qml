import QtQuick
import Owlvana

// Said once when the history cannot keep new answers. A file of its own, loaded by URL, so
// the window's first frame does not compile the dialog (and Qt Quick Controls with it).
AlertDialog {
    title: qsTr("Error")
    message: StoreNotice.message
    cancelText: qsTr("OK")
    visible: true
    onCancelled: StoreNotice.dismiss()
}
