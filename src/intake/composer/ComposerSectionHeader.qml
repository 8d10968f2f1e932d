import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Owlvana

// A section title of the composer's list, with Edit / Done for the option rows at its end.
RowLayout {
    id: header

    property string title
    property bool showsEdit: false
    property bool editing: false

    signal editToggled

    Layout.fillWidth: true
    Layout.leftMargin: 4
    Layout.rightMargin: 4

    Label {
        Layout.fillWidth: true
        text: header.title
        color: Theme.label
        font.pixelSize: Theme.title3Size
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    TextButton {
        objectName: "editButton"
        visible: header.showsEdit
        implicitWidth: 64
        leftPadding: 0
        rightPadding: 0
        text: header.editing ? qsTr("Done") : qsTr("Edit")
        bold: header.editing
        horizontalAlignment: Text.AlignRight
        onClicked: header.editToggled()
    }
}
