import QtQuick
import Owlvana

// A tappable settings row inside a group: a SettingCell as its label, stretched over the
// whole row, which is tappable everywhere. A disabled row dims its label. Children (a
// value, a switch) are placed by the user, anchored to the row's trailing padding.
AbstractButtonRow {
    id: row

    property string image
    property string subtitle
    property bool showChevron: true
    // Room kept free at the trailing end for what the row places there (a switch, a value).
    property real trailingSpace: 0

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(Theme.rowHeight + 8, cell.implicitHeight)
    separatorInset: Theme.padding + Theme.symbolLarge + 12

    SettingCell {
        id: cell
        anchors.fill: parent
        anchors.leftMargin: Theme.padding
        anchors.rightMargin: Theme.padding + row.trailingSpace
        title: row.text
        subtitle: row.subtitle
        image: row.image
        showChevron: row.showChevron
        opacity: row.enabled ? 1.0 : 0.4
    }
}
