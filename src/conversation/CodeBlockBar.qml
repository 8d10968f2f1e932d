import QtQuick
import QtQuick.Controls
import Owlvana

// What a code block adds to its text in a bubble: the lines are never wrapped, so a block
// wider than the bubble scrolls sideways (scroll bar, horizontal wheel or Shift+wheel), and
// a Copy button in its top trailing corner copies the code. A block that wraps but holds
// something wider than the bubble (a long formula) scrolls the same way, without Copy.
// Fills the block's row; the row moves its text by `scrollX`.
Item {
    id: bar

    // The block's text item.
    required property TextEdit code
    property bool copyable: true
    property real scrollX: 0
    // How wide the block's text is drawn: its unwrapped lines, or its widest wrapped line.
    readonly property real extent: code.wrapMode === TextEdit.NoWrap
                                   ? code.implicitWidth
                                   : code.contentWidth + code.leftPadding + code.rightPadding
    readonly property real overflow: Math.max(0, extent - width)

    onOverflowChanged: scrollX = Math.min(scrollX, overflow)

    WheelHandler {
        enabled: bar.overflow > 0
        orientation: Qt.Horizontal
        onWheel: event => {
            const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y;
            bar.scrollX = Math.max(0, Math.min(bar.overflow, bar.scrollX - delta / 2));
        }
    }

    ScrollBar {
        objectName: "codeScrollBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        orientation: Qt.Horizontal
        visible: bar.overflow > 0
        policy: ScrollBar.AlwaysOn
        size: bar.width / Math.max(bar.width, bar.extent)
        position: bar.scrollX / Math.max(1, bar.extent)
        onPositionChanged: if (pressed) bar.scrollX = position * bar.extent
        Accessible.name: bar.copyable ? qsTr("Scroll the code") : qsTr("Scroll sideways")
    }

    AppToolbarButton {
        objectName: "copyCodeButton"
        visible: bar.copyable
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: bar.code.topPadding
        implicitHeight: 32
        text: qsTr("Copy")
        symbol: "doc.on.doc"
        color: Theme.accent
        // Plain text of the block, line breaks as "\n", without the cell's empty edges.
        onClicked: ShareActions.copy(bar.code.getText(0, bar.code.length)
                                     .replace(/[\u2028\u2029]/g, "\n").replace(/^\n+|\n+$/g, ""))
    }
}
