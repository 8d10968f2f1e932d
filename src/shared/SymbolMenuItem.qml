import QtQuick
import QtQuick.Controls
import Owlvana

// A menu row: a checkmark column when the row is one choice of a picker (`selectable`,
// checkmark while `selected`), the title, and the symbol at the trailing end, both in red
// for a `destructive` row. The title is the accessible name.
MenuItem {
    id: item

    property bool selectable: false
    property bool selected: false
    property bool destructive: false
    property string symbol: item.subMenu ? (item.subMenu as AppMenu)?.symbol ?? "" : ""

    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    Accessible.name: text
    Accessible.checkable: selectable
    Accessible.checked: selected
    // Space presses a row already; Enter does too.
    Accessible.onPressAction: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    arrow: SymbolImage {
        x: item.width - width - 14
        y: (item.height - height) / 2
        visible: item.subMenu !== null
        name: "chevron.right"
        size: 14
        weight: "semibold"
        color: Theme.secondaryLabel
    }
    indicator: SymbolImage {
        x: 12
        y: (item.height - height) / 2
        visible: item.selected
        name: "checkmark"
        size: 16
        weight: "semibold"
        color: Theme.label
    }
    contentItem: Item {
        implicitHeight: 44
        Text {
            anchors.left: parent.left
            anchors.leftMargin: item.selectable ? 20 : 0
            anchors.right: parent.right
            anchors.rightMargin: (item.symbol.length > 0 ? 28 : 0) + (item.subMenu ? 18 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: item.enabled ? (item.destructive ? Theme.destructive : Theme.label) : Theme.tertiaryLabel
            font.pixelSize: Theme.bodySize
            elide: Text.ElideRight
        }
        SymbolImage {
            anchors.right: parent.right
            anchors.rightMargin: item.subMenu ? 18 : 0
            anchors.verticalCenter: parent.verticalCenter
            visible: item.symbol.length > 0
            name: item.symbol
            size: 20
            color: item.destructive ? Theme.destructive : Theme.label
        }
    }
    background: Rectangle {
        color: item.highlighted ? Theme.rowPressed : "transparent"
    }
}
