import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Owlvana

// The Question section's card: the question (at least 70 points high, growing with the text
// up to eight lines), a row with the add menu, Close Keyboard and the character counter, and
// the state of a document import.
Rectangle {
    id: card

    required property ManualQuestionVM vm
    readonly property bool questionFocused: questionField.activeFocus

    // Close Keyboard or Upload File: the question gives up the focus.
    signal closeKeyboardRequested

    function focusQuestion() {
        questionField.forceActiveFocus();
    }
    function releaseQuestion() {
        questionField.focus = false;
    }

    radius: Theme.cornerRadius
    color: Theme.secondaryGroupedBackground
    implicitHeight: questionColumn.implicitHeight + 24

    ColumnLayout {
        id: questionColumn

        x: 16
        y: 12
        width: parent.width - 32
        spacing: 10

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(70, Math.min(questionField.implicitHeight,
                questionField.topPadding + questionField.bottomPadding
                + 8 * fontMetrics.lineSpacing))
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextArea {
                id: questionField

                objectName: "questionField"
                text: card.vm.question
                placeholderText: qsTr("Enter your question here")
                placeholderTextColor: Theme.placeholderText
                color: Theme.label
                font.pixelSize: Theme.bodySize
                wrapMode: TextEdit.Wrap
                verticalAlignment: TextEdit.AlignTop
                leftPadding: 0
                rightPadding: 0
                topPadding: 4
                bottomPadding: 4
                background: null
                selectByMouse: true
                Accessible.name: qsTr("Enter your question here")
                // Tab moves on instead of typing a tab character.
                Keys.onTabPressed: questionField.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: questionField.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: if (text !== card.vm.question) card.vm.question = text
            }
        }

        FontMetrics {
            id: fontMetrics

            font: questionField.font
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            AccessibleButton {
                id: addMenuButton

                objectName: "addMenuButton"
                text: qsTr("Add")
                implicitWidth: 32
                implicitHeight: 32
                Accessible.role: Accessible.ButtonMenu
                background: FocusRing {
                    shown: addMenuButton.visualFocus
                    radius: 8
                }
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "plus"
                        size: Theme.symbolLarge
                        weight: "medium"
                        color: Theme.secondaryLabel
                    }
                }
                onClicked: addMenu.popup(addMenuButton, 0, addMenuButton.height)

                ComposerAddMenu {
                    id: addMenu

                    vm: card.vm
                    onUploadChosen: card.closeKeyboardRequested()
                }
            }

            AccessibleButton {
                objectName: "rowCloseKeyboardButton"
                text: qsTr("Close Keyboard")
                // Pressing it must not take the focus: that would hide it.
                focusPolicy: Qt.NoFocus
                visible: card.questionFocused
                implicitWidth: 32
                implicitHeight: 32
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "keyboard.chevron.compact.down"
                        size: 22
                        color: Theme.secondaryLabel
                    }
                }
                onClicked: {
                    HapticFeedback.selection();
                    card.closeKeyboardRequested();
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                id: counter

                objectName: "characterCounter"
                readonly property color tone: card.vm.isOverLimit ? Theme.destructive : Theme.secondaryLabel
                text: card.vm.counterText
                color: tone
                font.pixelSize: Theme.badgeSize
                font.weight: Font.Medium
                topPadding: 4
                bottomPadding: 4
                leftPadding: 10
                rightPadding: 10
                Accessible.name: text
                background: Rectangle {
                    radius: height / 2
                    color: Theme.tinted(counter.tone, 0.1)
                }
            }
        }

        // A document being imported: the window stays usable, and Cancel ends it.
        RowLayout {
            objectName: "importRow"
            Layout.fillWidth: true
            visible: card.vm.importing
            spacing: 8

            BusyIndicator {
                running: card.vm.importing
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Accessible.name: qsTr("Importing the document")
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Importing…")
                font.pixelSize: Theme.bodySize
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                Accessible.name: text
            }
            TextButton {
                objectName: "cancelImportButton"
                text: qsTr("Cancel")
                onClicked: card.vm.cancelImport()
            }
        }
        // What the last import refused or cut, naming the limit.
        Label {
            objectName: "importMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            text: card.vm.importMessage
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.secondaryLabel
            Accessible.name: text
        }
    }
}
