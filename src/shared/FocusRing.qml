import QtQuick
import Owlvana

// The outline a control shows while it has the keyboard focus (reached with Tab), so
// keyboard users see where Space and Enter will act: bind `shown` to the control's
// `visualFocus`, which stays false for mouse and touch focus.
Rectangle {
    property bool shown: false

    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: shown
}
