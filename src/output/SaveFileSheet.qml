import QtQuick
import QtQuick.Controls
import Owlvana

// The app's own save sheet (desktops without a platform file dialog): the name field with
// the format's default name, the standard places, the folder being looked at with its
// enclosing folder, its sub-folders and the files of the same format. Save (or Enter in the
// name field) asks `saveRequested(url, exists)`; the presenter confirms a replacement,
// writes, and closes the sheet with `close()` once the file is saved. Escape cancels: the
// sheet closes and emits `dismissRequested()`.
Popup {
    id: sheet

    property string formatName
    property string suggestedFileName
    property string suffix
    property string filterName
    readonly property SaveSheetVM vm: vm

    signal saveRequested(url target, bool exists)
    signal dismissRequested

    // A narrow window gets the whole window; a wide one a centred panel.
    width: parent ? Math.min(parent.width, 640) : 390
    height: parent ? Math.min(parent.height, 720) : 844
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    modal: true
    closePolicy: Popup.NoAutoClose
    focus: true

    function present() {
        vm.reload();
        vm.suffix = sheet.suffix;
        vm.fileName = sheet.suggestedFileName;
        sheet.open();
    }
    function save() {
        if (!vm.canSave)
            return;
        sheet.saveRequested(vm.targetUrl, vm.targetExists());
    }
    // Back to the name field (after an alert over the sheet closed).
    function refocus() {
        nameField.forceActiveFocus();
    }
    function cancel() {
        sheet.close();
        sheet.dismissRequested();
    }

    onOpened: {
        nameField.forceActiveFocus();
        // The name without its suffix is selected, ready to be typed over.
        const dot = nameField.text.lastIndexOf(".");
        nameField.select(0, dot > 0 ? dot : nameField.text.length);
    }

    Overlay.modal: Rectangle {
        color: Theme.dimming
    }

    background: Rectangle {
        color: Theme.groupedBackground
        radius: sheet.width < (sheet.parent ? sheet.parent.width : 0) ? 14 : 0
    }

    SaveSheetVM {
        id: vm
    }

    FocusScope {
        objectName: "saveSheetContent"
        anchors.fill: parent
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: bar.title
        Keys.onEscapePressed: sheet.cancel()

        NavigationBar {
            id: bar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            title: qsTr("Export %1").arg(sheet.formatName)

            AppToolbarButton {
                objectName: "saveSheetCancel"
                text: qsTr("Cancel")
                symbol: "xmark"
                onClicked: sheet.cancel()
            }
            trailingItems: AppToolbarButton {
                objectName: "saveSheetSave"
                text: qsTr("Save")
                symbol: "square.and.arrow.down"
                showsTitle: true
                enabled: vm.canSave
                opacity: enabled ? 1 : 0.4
                onClicked: sheet.save()
            }
        }

        Column {
            id: header
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: Theme.groupedInset
            spacing: 10

            Text {
                text: qsTr("Save As")
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
            }
            TextField {
                id: nameField
                objectName: "saveSheetName"
                width: parent.width
                text: vm.fileName
                onTextEdited: vm.fileName = text
                placeholderText: qsTr("Name")
                placeholderTextColor: Theme.placeholderText
                color: Theme.label
                selectionColor: Theme.accent
                selectedTextColor: Theme.textOnAccent
                font.pixelSize: Theme.bodySize
                leftPadding: 12
                rightPadding: 12
                topPadding: 9
                bottomPadding: 9
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText
                Accessible.description: sheet.filterName
                Keys.onReturnPressed: sheet.save()
                Keys.onEnterPressed: sheet.save()
                background: Rectangle {
                    radius: Theme.cornerRadius
                    color: Theme.secondaryGroupedBackground
                    border.width: nameField.activeFocus ? 2 : 0
                    border.color: Theme.accent
                }
            }
            Text {
                width: parent.width
                text: sheet.filterName
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                elide: Text.ElideRight
            }
            Flow {
                width: parent.width
                spacing: 8

                Repeater {
                    model: vm.places
                    delegate: AccessibleButton {
                        id: place
                        required property var modelData
                        objectName: "savePlace_" + modelData.name
                        text: modelData.name
                        checked: vm.folder === modelData.path
                        implicitWidth: contentItem.implicitWidth + 24
                        implicitHeight: 32
                        Accessible.checkable: true
                        Accessible.checked: checked
                        onClicked: vm.folder = modelData.path
                        background: Rectangle {
                            radius: 16
                            color: place.checked ? Theme.accent : (place.down ? Theme.rowPressed : Theme.secondaryGroupedBackground)
                            FocusRing {
                                anchors.fill: parent
                                anchors.margins: -3
                                radius: 19
                                shown: place.visualFocus
                            }
                        }
                        contentItem: Text {
                            text: place.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Theme.subheadlineSize
                            color: place.checked ? Theme.textOnAccent : Theme.label
                        }
                    }
                }
            }
            AbstractButtonRow {
                objectName: "saveSheetUp"
                width: parent.width
                visible: vm.canGoUp
                text: qsTr("Enclosing Folder: %1").arg(vm.parentFolderName)
                onClicked: vm.goUp()

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.left"
                        size: Theme.symbolSmall
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: vm.parentFolderName
                        font.pixelSize: Theme.bodySize
                        color: Theme.accent
                    }
                }
            }
            Text {
                objectName: "saveSheetFolder"
                width: parent.width
                text: vm.folderExists ? qsTr("In “%1”").arg(vm.folderName) : qsTr("The folder “%1” no longer exists.").arg(vm.folderName)
                font.pixelSize: Theme.footnoteSize
                font.weight: Font.DemiBold
                color: vm.folderExists ? Theme.secondaryLabel : Theme.destructive
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ListView {
            id: list
            objectName: "saveSheetList"
            anchors.top: header.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.groupedInset
            anchors.rightMargin: Theme.groupedInset
            anchors.bottomMargin: Theme.groupedInset
            clip: true
            model: vm.entries
            activeFocusOnTab: false
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Contents of “%1”").arg(vm.folderName)

            delegate: AbstractButtonRow {
                id: entryRow
                required property int index
                required property string name
                required property bool isFolder
                objectName: "saveEntry_" + name
                width: ListView.view.width
                text: name
                Accessible.description: isFolder ? qsTr("Folder") : sheet.formatName
                roundedTop: index === 0
                roundedBottom: index === list.count - 1
                showsSeparator: index < list.count - 1
                separatorInset: 44
                onClicked: vm.choose(index)

                SymbolImage {
                    id: entryIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !entryRow.isFolder
                    name: "doc.text"
                    size: Theme.symbolSmall
                    color: Theme.secondaryLabel
                }
                Text {
                    anchors.left: entryIcon.right
                    anchors.leftMargin: 12
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: entryRow.name
                    elide: Text.ElideMiddle
                    font.pixelSize: Theme.bodySize
                    color: entryRow.isFolder ? Theme.label : Theme.secondaryLabel
                }
                SymbolImage {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entryRow.isFolder
                    name: "chevron.right"
                    size: Theme.symbolSmall
                    color: Theme.tertiaryLabel
                }
            }

            Text {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("No folders or %1 files here.").arg(sheet.formatName)
                font.pixelSize: Theme.subheadlineSize
                color: Theme.secondaryLabel
            }
        }
    }
}
