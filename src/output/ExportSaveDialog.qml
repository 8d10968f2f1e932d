import QtQuick
import QtQuick.Dialogs
import Owlvana

// The save road of a screen's export menu. When `exporter` is presented it opens the
// platform's own save dialog where the desktop has one (it confirms a replacement itself),
// otherwise the app's save sheet, which asks before replacing a file. A failed save shows
// an alert with the reason; the sheet stays open so that another place can be chosen.
Item {
    id: road

    property BubbleExport exporter
    readonly property SaveFileSheet sheet: sheet

    anchors.fill: parent

    Connections {
        target: road.exporter
        function onPresentedChanged() {
            if (!road.exporter.presented)
                return;
            if (road.exporter.usesPlatformDialog)
                platformDialog.open();
            else
                sheet.present();
        }
    }

    FileDialog {
        id: platformDialog
        title: qsTr("Export %1").arg(road.exporter ? road.exporter.formatName : "")
        fileMode: FileDialog.SaveFile
        nameFilters: road.exporter ? road.exporter.nameFilters : []
        defaultSuffix: road.exporter ? road.exporter.fileExtension : ""
        currentFolder: road.exporter ? road.exporter.startFolder : ""
        selectedFile: road.exporter ? road.exporter.suggestedFileUrl : ""
        onAccepted: road.exporter.complete(selectedFile)
        onRejected: road.exporter.complete("")
    }

    SaveFileSheet {
        id: sheet
        objectName: "saveFileSheet"
        formatName: road.exporter ? road.exporter.formatName : ""
        suggestedFileName: road.exporter ? road.exporter.suggestedFileName : ""
        suffix: road.exporter ? road.exporter.fileExtension : ""
        filterName: road.exporter ? road.exporter.nameFilters[0] : ""
        onDismissRequested: road.exporter.complete("")
        onSaveRequested: (target, exists) => {
            if (exists) {
                replaceAlert.target = target;
                replaceAlert.open();
            } else {
                road.write(target);
            }
        }
    }

    function write(target) {
        if (road.exporter.complete(target)) {
            sheet.close();
        } else {
            sheet.vm.reload();
        }
    }

    AlertDialog {
        id: replaceAlert
        objectName: "replaceAlert"
        property url target
        title: qsTr("“%1” already exists. Do you want to replace it?").arg(sheet.vm.targetName)
        message: qsTr("A file with the same name already exists in “%1”. Replacing it will overwrite its current contents.").arg(sheet.vm.folderName)
        confirmText: qsTr("Replace")
        destructive: true
        onConfirmed: road.write(replaceAlert.target)
        onCancelled: sheet.refocus()
    }

    AlertDialog {
        id: failureAlert
        objectName: "exportFailedAlert"
        title: qsTr("Error")
        message: road.exporter ? road.exporter.failureMessage : ""
        cancelText: qsTr("OK")
        visible: road.exporter ? road.exporter.failed : false
        onCancelled: {
            road.exporter.failed = false;
            if (sheet.visible)
                sheet.refocus();
        }
    }
}
