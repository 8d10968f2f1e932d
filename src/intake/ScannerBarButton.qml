import QtQuick
import QtQuick.Controls
import Owlvana

// An icon-only button of the home screen's bars: 44 × 44 points, a white symbol of size
// 24 at medium weight. Its title is its accessible name. Tab reaches it; Space, Enter and
// Return press it.
AccessibleButton {
    id: button

    property string symbol

    implicitWidth: 44
    implicitHeight: 44
    showsToolTip: true

    background: KeyboardFocusRing {
        shown: button.visualFocus
        radius: width / 2
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            color: Theme.overlayLabel
            size: 24
            weight: "medium"
            opacity: button.pressed ? 0.5 : 1.0
        }
    }
}
