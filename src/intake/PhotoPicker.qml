import QtQuick
import QtQuick.Dialogs

// The home screen's Import Photo dialog, in a file of its own so that the dialogs module
// loads when a photo is first imported rather than before the first frame.
FileDialog {
    signal photoChosen(url file)
    signal closedWithoutPhoto

    title: qsTr("Import Photo")
    fileMode: FileDialog.OpenFile
    nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.webp *.bmp *.gif *.tif *.tiff)")]
    onAccepted: photoChosen(selectedFile)
    onRejected: closedWithoutPhoto()
}
