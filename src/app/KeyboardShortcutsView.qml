import QtQuick
import QtQuick.Controls
import Owlvana

// "Keyboard Shortcuts": the keys of the home screen and its sheets, one row each.
// Opened with F1 or Ctrl+?; Escape or Close closes it.
Rectangle {
    id: screen

    signal dismissRequested

    color: Theme.groupedBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Keyboard Shortcuts")

    Keys.onEscapePressed: screen.dismissRequested()

    NavigationBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Keyboard Shortcuts")
        color: Theme.groupedBackground
        showsSeparator: false

        CloseToolbarButton {
            objectName: "closeButton"
        }
    }

    ListView {
        id: list
        objectName: "shortcutList"

        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        leftMargin: Math.max(Theme.padding, (width - Theme.readingWidth) / 2)
        rightMargin: leftMargin
        topMargin: Theme.padding
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Keyboard Shortcuts")

        model: [
            { keys: qsTr("Ctrl+N"), action: qsTr("New question") },
            { keys: qsTr("Ctrl+H"), action: qsTr("History") },
            { keys: qsTr("Ctrl+F"), action: qsTr("Search the history (in History)") },
            { keys: qsTr("Ctrl+,"), action: qsTr("Settings") },
            { keys: qsTr("Enter"), action: qsTr("Send the question (in the answer screen)") },
            { keys: qsTr("Shift+Enter"), action: qsTr("New line in the question") },
            { keys: qsTr("Ctrl+C"), action: qsTr("Copy the selected text") },
            { keys: qsTr("Menu key"), action: qsTr("Open the menu of the focused message") },
            { keys: qsTr("Escape"), action: qsTr("Close the screen or alert") },
            { keys: qsTr("F1, Ctrl+?"), action: qsTr("Keyboard Shortcuts") }
        ]

        delegate: Rectangle {
            id: row

            required property var modelData
            required property int index

            width: list.width - list.leftMargin - list.rightMargin
            height: Math.max(Theme.rowHeight, label.implicitHeight + 16)
            color: Theme.secondaryGroupedBackground
            Accessible.role: Accessible.StaticText
            Accessible.name: row.modelData.action + ": " + row.modelData.keys

            Text {
                id: label
                anchors.left: parent.left
                anchors.right: keys.left
                anchors.leftMargin: Theme.padding
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.action
                wrapMode: Text.Wrap
                color: Theme.label
                font.pixelSize: Theme.bodySize
                Accessible.ignored: true
            }
            Rectangle {
                id: keys
                anchors.right: parent.right
                anchors.rightMargin: Theme.padding
                anchors.verticalCenter: parent.verticalCenter
                width: keysText.implicitWidth + 16
                height: keysText.implicitHeight + 8
                radius: 6
                color: Theme.tertiaryGroupedBackground
                border.width: 1
                border.color: Theme.separator

                Text {
                    id: keysText
                    anchors.centerIn: parent
                    text: row.modelData.keys
                    color: Theme.label
                    font.pixelSize: Theme.subheadlineSize
                    font.family: "monospace"
                    Accessible.ignored: true
                }
            }
            Rectangle {
                visible: row.index > 0
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.padding
                height: 1
                color: Theme.separator
            }
        }
    }
}
