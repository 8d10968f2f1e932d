import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Owlvana

// The share sheet of this platform: the shared text can be copied or saved as a file.
Popup {
    id: sheet

    property string sharedText

    function share(text: string) {
        sheet.sharedText = text;
        sheet.open();
    }

    width: parent ? parent.width : 390
    // Bound, not left to the popup: a popup keeps the height it opened with, and the
    // content finishes its layout only after opening (Cancel ended up below the window).
    height: parent ? Math.min(implicitHeight, parent.height) : implicitHeight
    y: parent ? parent.height - height : 0
    modal: true
    // Takes the keyboard focus when it opens, so Escape (Cancel) and Tab reach it.
    focus: true
    padding: Theme.padding
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.secondarySystemBackground
        radius: 16
    }

    contentItem: Column {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Share")

        Text {
            width: parent.width
            text: qsTr("Share")
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
            color: Theme.label
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: sheet.sharedText
            maximumLineCount: 3
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            font.pixelSize: Theme.footnoteSize
            color: Theme.secondaryLabel
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24

            ShareSheetAction {
                focus: true
                text: qsTr("Copy")
                symbol: "doc.on.doc"
                onClicked: {
                    ShareActions.copy(sheet.sharedText);
                    sheet.close();
                }
            }
            ShareSheetAction {
                text: qsTr("Save to Files")
                symbol: "square.and.arrow.down"
                onClicked: saveDialog.open()
            }
        }
        TextButton {
            width: parent.width
            implicitHeight: 40
            text: qsTr("Cancel")
            onClicked: sheet.close()
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: [qsTr("Plain text (*.txt)")]
        onAccepted: {
            ShareActions.saveText(selectedFile, sheet.sharedText);
            sheet.close();
        }
    }
}
