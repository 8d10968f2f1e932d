import QtQuick
import Owlvana
import QtQuick.Controls

// The look of every toolbar button: the symbol at the large image scale in `color`, the
// title in the body style (shown beside the symbol only when `showsTitle` is set; it is
// always the accessible name). The frame is as high as the bar allows (96 points at most)
// and aligns its content to the trailing edge. Tab reaches it; Space or Enter presses it.
AccessibleButton {
    id: control

    property color color: Theme.accent
    property string symbol
    property bool showsTitle: false

    implicitWidth: Math.max(44, row.implicitWidth + 8)
    implicitHeight: Math.min(96, Theme.navigationBarHeight)
    // Icon only: the title shows as a tooltip on hover.
    showsToolTip: !showsTitle

    contentItem: null
    // A ring around the symbol while the keyboard focus is here.
    background: Item {
        Rectangle {
            visible: control.visualFocus
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.implicitWidth + 8
            height: Math.min(parent.height, row.implicitHeight + 8)
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: control.color
        }
    }

    Row {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        opacity: control.pressed ? 0.35 : 1.0

        Behavior on opacity {
            NumberAnimation {
                duration: 120
            }
        }

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol.length > 0
            name: control.symbol
            color: control.color
            size: Theme.symbolLarge
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.showsTitle
            text: control.text
            color: control.color
            font.pixelSize: Theme.bodySize
        }
    }
}
