import QtQuick
import QtQuick.Controls
import Owlvana

// A settings row with a switch at its trailing end: the row and the switch both turn the
// choice, the row is the keyboard's one Tab stop, and assistive technology hears a check
// box with the row's title. `switchRequested(on)` asks for the new state; the owner writes
// it to `switchedOn`.
SettingsRow {
    id: row

    property bool switchedOn: false
    // The switch's objectName, for tests.
    property string switchName

    signal switchRequested(bool on)

    showChevron: false
    trailingSpace: toggle.width + 8
    // A checkable button is what screen readers hear as a check box (Qt Quick's controls
    // set their role and checked state themselves, over any Accessible.role given here).
    // The row only asks: its checked state always follows `switchedOn`.
    checkable: true
    checked: row.switchedOn
    onClicked: {
        row.switchRequested(!row.switchedOn);
        row.checked = Qt.binding(() => row.switchedOn);
    }

    Switch {
        id: toggle
        objectName: row.switchName
        anchors.right: parent.right
        anchors.rightMargin: Theme.padding
        anchors.verticalCenter: parent.verticalCenter
        checked: row.switchedOn
        onToggled: row.switchRequested(checked)
        text: row.text
        Accessible.name: text
        Accessible.onPressAction: row.switchRequested(!row.switchedOn)
        // The row is the keyboard's way to the switch: one Tab stop.
        focusPolicy: Qt.NoFocus
        padding: 0
        implicitWidth: 51
        implicitHeight: 31

        indicator: Rectangle {
            implicitWidth: 51
            implicitHeight: 31
            radius: height / 2
            color: toggle.checked ? Theme.accent : Theme.fill

            Behavior on color {
                ColorAnimation {
                    duration: 150
                }
            }
            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                anchors.verticalCenter: parent.verticalCenter
                width: 27
                height: 27
                radius: height / 2
                color: Theme.switchKnob
                border.width: 0.5
                border.color: Theme.switchKnobBorder

                Behavior on x {
                    NumberAnimation {
                        duration: 150
                    }
                }
            }
        }
        contentItem: null
    }
}
