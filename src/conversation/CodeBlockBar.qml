import QtQuick
import QtQuick.Controls
import Owlvana

// What a code block adds to its text in a bubble: the lines are never wrapped, so a block
// wider than the bubble scrolls sideways (scroll bar, horizontal wheel or Shift+wheel), and
// a Copy button in its top trailing corner copies the code. Fills the block's row; the
// row moves its text by `scrollX`.
Item {
    id: bar

    // The code's text item and how wide it is laid out.
    required property TextEdit code
    property real scrollX: 0
    readonly property real overflow: Math.max(0, code.implicitWidth - width)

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
        size: bar.width / Math.max(bar.width, bar.code.implicitWidth)
        position: bar.scrollX / Math.max(1, bar.code.implicitWidth)
        onPositionChanged: if (pressed) bar.scrollX = position * bar.code.implicitWidth
        Accessible.name: qsTr("Scroll the code")
    }

    AppToolbarButton {
        objectName: "copyCodeButton"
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
