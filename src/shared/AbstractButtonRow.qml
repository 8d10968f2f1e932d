import QtQuick
import QtQuick.Controls
import Owlvana

// A tappable row of an inset-grouped list: secondary grouped background, highlighted while
// pressed, corners rounded where the row starts or ends its group, and an inset separator
// under it. Children are laid out by the user; `text` is the accessible name.
AccessibleButton {
    id: row

    property bool roundedTop: true
    property bool roundedBottom: true
    property bool showsSeparator: false
    property real separatorInset: Theme.padding

    implicitHeight: Theme.rowHeight

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerRadius
            color: row.down ? Theme.rowPressed : Theme.secondaryGroupedBackground
        }
        // Square off the corners that continue into the next or previous row.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Theme.cornerRadius
            visible: !row.roundedTop
            color: row.down ? Theme.rowPressed : Theme.secondaryGroupedBackground
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.cornerRadius
            visible: !row.roundedBottom
            color: row.down ? Theme.rowPressed : Theme.secondaryGroupedBackground
        }
        Rectangle {
            anchors.left: parent.left
            anchors.leftMargin: row.separatorInset
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            visible: row.showsSeparator
            color: Theme.separator
        }
        FocusRing {
            anchors.fill: parent
            shown: row.visualFocus
            radius: Theme.cornerRadius
        }
    }
    contentItem: null
}
