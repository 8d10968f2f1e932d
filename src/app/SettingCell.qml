import QtQuick
import Owlvana

// One row's content on the settings screen: the icon in the accent colour (if any), the title and
// an optional second line, and a trailing chevron when the row leads somewhere.
Item {
    id: cell

    property string title
    property string subtitle
    property string image
    property bool showChevron: false
    // The room the texts may take before they wrap: the row less the icon and the chevron.
    readonly property real textSpace: cell.width - (icon.visible ? icon.width + row.spacing : 0)
                                      - (cell.showChevron ? 23 : 0)

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(Theme.rowHeight, texts.implicitHeight + 16)

    Accessible.role: Accessible.StaticText
    Accessible.name: cell.subtitle.length > 0 ? cell.title + ", " + cell.subtitle : cell.title

    Row {
        id: row
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        SymbolImage {
            id: icon
            objectName: "settingIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: cell.image.length > 0
            name: cell.image
            size: Theme.symbolLarge
            color: Theme.accent
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Text {
                width: Math.min(implicitWidth, cell.textSpace)
                wrapMode: Text.Wrap
                text: cell.title
                color: Theme.label
                font.pixelSize: Theme.bodySize
            }
            Text {
                width: Math.min(implicitWidth, cell.textSpace)
                wrapMode: Text.Wrap
                visible: cell.subtitle.length > 0
                text: cell.subtitle
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
            }
        }
    }
    SymbolImage {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: cell.showChevron
        name: "chevron.right"
        size: 15
        weight: "medium"
        color: Theme.placeholderText
    }
}
