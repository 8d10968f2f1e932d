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
                border.color: Qt.rgba(0, 0, 0, Theme.dark ? 0.18 - index * 0.04 : 0.07 - index * 0.015)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 13
            color: Theme.dark ? "#2C2C2E" : "#FFFFFF"
            border.color: Theme.dark ? "#48484A" : "#D1D1D6"
            border.width: 0.5
        }
    }

    delegate: SymbolMenuItem {}
}
