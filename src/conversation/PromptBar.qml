import QtQuick
import QtQuick.Controls
import Owlvana

// The box at the bottom of the answer screen: the growing prompt field, the add menu,
// Close Keyboard while typing, and the send button that turns into a stop button while
// an answer streams in.
Rectangle {
    id: bar

    property AnswerVM session
    property ChatProvider chatProvider
    property alias field: promptField

    readonly property bool hasPrompt: session.prompt.trim().length > 0

    implicitHeight: column.implicitHeight + 2 * 12
    radius: 16
    color: Theme.secondarySystemBackground
    border.width: 1
    border.color: Qt.rgba(Theme.placeholderText.r, Theme.placeholderText.g, Theme.placeholderText.b,
                          Theme.placeholderText.a * 0.5)

    TapHandler {
        onTapped: if (!bar.session.isLoading) promptField.forceActiveFocus()
    }

    Column {
        id: column

        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        TextArea {
            id: promptField

            width: parent.width
            wrapMode: TextEdit.Wrap
            padding: 0
            font.pixelSize: Theme.bodySize
            color: Theme.label
            background: null
            text: bar.session.prompt
            placeholderText: bar.session.isLoading ? qsTr("Generating a response") : qsTr("Ask anything")
            placeholderTextColor: Theme.placeholderText
            Accessible.name: qsTr("Prompt")
            onTextChanged: if (bar.session.prompt !== text) bar.session.prompt = text
        }

        Item {
            width: parent.width
            height: 35

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                AppToolbarButton {
                    id: addButton
                    implicitHeight: 35
                    text: qsTr("Add")
                    symbol: "plus"
                    color: Theme.accent
                    onClicked: addMenu.popup(addButton, 0, -addMenu.implicitHeight - 4)

                    AppMenu {
                        id: addMenu

                        SymbolMenuItem {
                            text: qsTr("Paste Text")
                            symbol: "doc.on.clipboard"
                            onTriggered: bar.session.pasteIntoPrompt()
                        }
                        SymbolMenuItem {
                            text: qsTr("Upload File")
                            symbol: "square.and.arrow.down"
                            onTriggered: bar.session.openDocumentPicker()
                        }
                    }
                }
                AppToolbarButton {
                    implicitHeight: 35
                    visible: promptField.activeFocus
                    text: qsTr("Close Keyboard")
                    symbol: "keyboard.chevron.compact.down"
                    color: Theme.accent
                    onClicked: {
                        HapticFeedback.selection();
                        promptField.focus = false;
                    }
                }
            }

            AbstractButton {
                id: sendButton

                readonly property bool filled: bar.hasPrompt || bar.session.isLoading

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 35
                height: 35
                enabled: bar.hasPrompt || bar.session.isLoading
                text: bar.session.isLoading ? qsTr("Cancel") : qsTr("Submit")
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: {
                    promptField.focus = false;
                    HapticFeedback.selection();
                    if (bar.session.isLoading)
                        bar.chatProvider.cancelStreamTask();
                    else
                        bar.session.sendPrompt(bar.chatProvider);
                }

                background: Rectangle {
                    radius: width / 2
                    color: sendButton.filled ? Theme.accent : "transparent"
                    opacity: sendButton.pressed ? 0.7 : 1.0
                }
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        visible: sendButton.filled
                        name: bar.session.isLoading ? "stop.fill" : "arrow.up"
                        color: "white"
                        weight: "bold"
                        size: 18
                    }
                }
            }
        }
    }
}
