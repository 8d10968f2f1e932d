import QtQuick
import QtQuick.Controls
import Owlvana

// The base of every button: its title is its accessible name, Tab reaches it, Space,
// Return and Enter press it, so does a screen reader's "press" (Qt 6.4 does not map that
// to a click by itself), and an icon-only button shows its title as a tooltip on hover.
// Disabled is reported as disabled. Subclasses set `background` and `contentItem`.
AbstractButton {
    id: control

    // The title is shown in a tooltip on hover (set for icon-only buttons).
    property bool showsToolTip: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    ToolTip.visible: showsToolTip && hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 600
}
