import QtQuick
import QtQuick.Controls
import Owlvana

// The box at the bottom of the answer screen: the growing prompt field, the add menu,
// Close Keyboard while typing, and the send button that turns into a stop button while
// an answer streams in. The field grows with its text up to `maximumFieldHeight`, then
// scrolls. Enter sends (as the send button does); Shift+Enter starts a new line.
Rectangle {
    id: bar

    property AnswerVM vm
    property ChatProvider chatProvider
    property alias field: promptField
    property real maximumFieldHeight: 200

    // The send button's action: send the prompt, or stop the answer streaming in.
    function sendOrStop() {
        if (!sendButton.enabled)
            return;
        promptField.focus = false;
        HapticFeedback.selection();
        if (bar.vm.isLoading)
            bar.chatProvider.cancelStreamTask();
        else
            bar.vm.sendPrompt(bar.chatProvider);
    }

    readonly property bool hasPrompt: vm.prompt.trim().length > 0

    implicitHeight: column.implicitHeight + 2 * 12
    radius: 16
    color: Theme.secondarySystemBackground
    border.width: 1
    border.color: Theme.tinted(Theme.placeholderText, Theme.placeholderText.a * 0.5)

    TapHandler {
        onTapped: if (!bar.vm.isLoading) promptField.forceActiveFocus()
    }

    Column {
        id: column

        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        // While a question is being edited, the bar says so and offers to give up the edit.
        Item {
            objectName: "editingRow"
            width: parent.width
            height: 28
            visible: bar.vm.editingQuestion

            SymbolImage {
                id: editingSymbol
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "square.and.pencil"
                color: Theme.secondaryLabel
                size: 15
            }
            Text {
                anchors.left: editingSymbol.right
                anchors.leftMargin: 6
                anchors.right: cancelEditButton.left
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: qsTr("Editing your question")
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
            }
            TextButton {
                id: cancelEditButton
                objectName: "cancelEditButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 28
                text: qsTr("Cancel")
                onClicked: bar.vm.cancelEdit()
            }
        }

        ScrollView {
            id: fieldScroller

            objectName: "promptScroller"
            width: parent.width
            height: Math.min(promptField.implicitHeight, bar.maximumFieldHeight)
            contentWidth: availableWidth

            TextArea {
                id: promptField

                objectName: "promptField"
                wrapMode: TextEdit.Wrap
                padding: 0
                font.pixelSize: Theme.bodySize
                color: Theme.label
                background: null
                text: bar.vm.prompt
                placeholderText: bar.vm.isLoading ? qsTr("Generating a response") : qsTr("Ask anything")
                placeholderTextColor: Theme.placeholderText
                Accessible.name: qsTr("Prompt")
                // Tab moves on to the bar's buttons instead of typing a tab.
                Keys.onTabPressed: promptField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: promptField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: if (bar.vm.prompt !== text) bar.vm.prompt = text
                // Enter sends; with Shift it is a line break, as in the desktop's chat programs.
                Keys.onReturnPressed: event => promptField.returnPressed(event)
                Keys.onEnterPressed: event => promptField.returnPressed(event)

                function returnPressed(event: KeyEvent) {
                    event.accepted = true;
                    if (event.modifiers & Qt.ShiftModifier) {
                        if (promptField.selectedText.length > 0)
                            promptField.remove(promptField.selectionStart, promptField.selectionEnd);
                        promptField.insert(promptField.cursorPosition, "\n");
                        return;
                    }
                    if (!bar.vm.isLoading)
                        bar.sendOrStop();
                }
            }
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

                    objectName: "addButton"
                    implicitHeight: 35
                    text: qsTr("Add")
                    symbol: "plus"
                    color: Theme.accent
                    onClicked: addMenu.popup(addButton, 0, -addMenu.implicitHeight - 4)

                    AppMenu {
                        id: addMenu

                        objectName: "addMenu"

                        SymbolMenuItem {
                            text: qsTr("Paste Text")
                            symbol: "doc.on.clipboard"
                            onTriggered: bar.vm.pasteIntoPrompt()
                        }
                        SymbolMenuItem {
                            text: qsTr("Upload File")
                            symbol: "square.and.arrow.down"
                            onTriggered: bar.vm.openDocumentPicker()
                        }
                        // How the next question is answered: one mode at a time, chosen
                        // again to go back to an ordinary answer.
                        Instantiator {
                            model: [
                                { mode: TutoringMode.HintOnly, symbol: "lightbulb" },
                                { mode: TutoringMode.StepByStep, symbol: "list.bullet" },
                                { mode: TutoringMode.CheckMyAnswer, symbol: "checkmark.circle" },
                                { mode: TutoringMode.SimilarProblem, symbol: "arrow.triangle.2.circlepath" }
                            ]
                            delegate: SymbolMenuItem {
                                required property var modelData
                                objectName: "mode_" + modelData.mode
                                text: bar.vm.tutoringModeTitle(modelData.mode)
                                symbol: modelData.symbol
                                selectable: true
                                selected: bar.vm !== null && bar.vm.tutoringMode === modelData.mode
                                onTriggered: bar.vm.tutoringMode = selected ? TutoringMode.Answer : modelData.mode
                            }
                            onObjectAdded: (index, object) => addMenu.insertItem(2 + index, object)
                            onObjectRemoved: (index, object) => addMenu.removeItem(object)
                        }
                    }
                }
                AppToolbarButton {
                    objectName: "closeKeyboardButton"
                    implicitHeight: 35
                    // Taking the focus would hide the button under the pointer; from the
                    // keyboard, Tab leaves the field anyway.
                    focusPolicy: Qt.NoFocus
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

            AccessibleButton {
                id: sendButton

                objectName: "sendButton"
                readonly property bool filled: bar.hasPrompt || bar.vm.isLoading

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 35
                height: 35
                enabled: bar.hasPrompt || bar.vm.isLoading
                text: bar.vm.isLoading ? qsTr("Cancel") : qsTr("Submit")
                showsToolTip: true
                onClicked: bar.sendOrStop()

                background: Rectangle {
                    radius: width / 2
                    color: sendButton.filled ? Theme.accent : "transparent"
                    border.width: sendButton.visualFocus ? 2 : 0
                    border.color: Theme.label
                    opacity: sendButton.pressed ? 0.7 : 1.0
                }
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        visible: sendButton.filled
                        name: bar.vm.isLoading ? "stop.fill" : "arrow.up"
                        color: Theme.textOnAccent
                        weight: "bold"
                        size: 18
                    }
                }
            }
        }
    }
}
