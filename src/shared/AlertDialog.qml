import QtQuick
import QtQuick.Controls
import Owlvana

// An alert in the platform's look: a title, a message and one or two buttons side by side
// in the accent colour. The cancel button (always there) closes it with `cancelled()`; the
// optional confirm button with `confirmed()`, in red when it is destructive. It takes the
// keyboard focus when it opens: Tab moves between the buttons, Space or Enter presses one,
// Escape is the cancel button. An alert that asks for a text puts its field into `fields`
// (between the message and the buttons) and names it `initialFocusItem`.
Popup {
    id: alert

    property string title
    property string message
    property string cancelText: qsTr("Cancel")
    property string confirmText
    property bool destructive: false
    // Items shown between the message and the buttons, such as a text field.
    property alias fields: fieldColumn.data
    // What takes the keyboard focus when the alert opens; by default the button a plain
    // Enter should press.
    property Item initialFocusItem: null

    signal cancelled
    signal confirmed

    anchors.centerIn: parent
    width: 270
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    focus: true

    function cancel() {
        alert.close();
        alert.cancelled();
    }

    // While it is up, a screen reader skips what lies behind it, as the mouse and keys do.
    onVisibleChanged: visible ? AccessibleStates.alertShown(alert.contentItem.parent) : AccessibleStates.alertHidden(alert.contentItem.parent)
    Component.onDestruction: AccessibleStates.alertHidden(alert.contentItem.parent)

    // The keyboard (and a screen reader) lands on the button a plain Enter should press:
    // the confirm button, unless it is destructive.
    onOpened: {
        if (initialFocusItem)
            initialFocusItem.forceActiveFocus();
        else
            (confirmText.length > 0 && !destructive ? confirmButton : cancelButton).forceActiveFocus();
    }

    Overlay.modal: Rectangle {
        color: Theme.dimming
    }

    background: Rectangle {
        radius: 14
        // Opaque: the text behind must never show through the message.
        color: Theme.alertBackground
    }

    Column {
        objectName: "alertContent"
        width: alert.width
        focus: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: alert.message
        Keys.onEscapePressed: alert.cancel()

        Column {
            width: parent.width
            topPadding: 19
            bottomPadding: 19
            leftPadding: 16
            rightPadding: 16
            spacing: 4

            Text {
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: alert.title
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Text {
                width: parent.width - 32
                visible: alert.message.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: alert.message
                font.pixelSize: Theme.footnoteSize
                color: Theme.label
            }
        }
        Column {
            id: fieldColumn
            width: parent.width
            visible: children.length > 0
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 16
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.separator
        }
        Row {
            width: parent.width
            height: 44

            AlertButton {
                id: cancelButton
                objectName: "alertCancelButton"
                width: alert.confirmText.length > 0 ? parent.width / 2 : parent.width
                focus: true
                text: alert.cancelText
                bold: alert.confirmText.length === 0 || !alert.destructive
                onClicked: alert.cancel()
            }
            Rectangle {
                visible: alert.confirmText.length > 0
                width: 1
                height: parent.height
                color: Theme.separator
            }
            AlertButton {
                id: confirmButton
                objectName: "alertConfirmButton"
                visible: alert.confirmText.length > 0
                width: parent.width / 2 - 1
                text: alert.confirmText
                bold: !alert.destructive
                textColor: alert.destructive ? Theme.destructive : Theme.accent
                onClicked: {
                    alert.close();
                    alert.confirmed();
                }
            }
        }
    }

    component AlertButton: AccessibleButton {
        id: button

        property bool bold: false
        property color textColor: Theme.accent

        height: 44
        background: Rectangle {
            color: button.pressed ? Theme.fill : "transparent"

            FocusRing {
                anchors.fill: parent
                anchors.margins: 2
                shown: button.visualFocus
                radius: 6
            }
        }
        contentItem: Text {
            text: button.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.bodySize
            font.weight: button.bold ? Font.DemiBold : Font.Normal
            color: button.textColor
        }
    }
}
