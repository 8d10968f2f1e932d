import QtQuick
import QtQuick.Controls
import Owlvana

// A pull-down menu in the app's look: rounded translucent panel, rows with a trailing
// symbol (see SymbolMenuItem), thin separators.
Menu {
    id: menu

    // The symbol its row shows when this menu is a submenu.
    property string symbol

    implicitWidth: 250
    // Kept inside the window, however near its edge the menu is opened.
    margins: 8
    padding: 0
    topPadding: 6
    bottomPadding: 6
    modal: true
    dim: false

    background: Item {
        implicitWidth: 250

        // A soft shadow: a few widening, fading outlines behind the panel.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 4
                radius: 13 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Theme.menuShadow(index)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 13
            color: Theme.tertiarySystemBackground
            border.color: Theme.menuBorder
            border.width: 0.5
        }
    }

    delegate: SymbolMenuItem {}
}
