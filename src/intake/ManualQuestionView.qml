import QtQuick
import QtQuick.Layouts
import Owlvana

// The question composer: type chips, the question, lettered options, and Close / Submit
// (its parts are the Composer… files in composer/). It ends with dismissRequested(); the
// prompt it hands over is `vm.manualQuestionPrompt`, the composed prompt after Submit and
// empty after Close. Keyboard: Tab visits Close, Submit, the chips, the question, the add
// menu and the option rows; Space or Enter presses the focused button; Escape is Close
// (inside the add-option alert, its Cancel); Delete removes the focused option and
// Ctrl+Up/Down moves it.
Rectangle {
    id: screen

    property ManualQuestionVM vm: ManualQuestionVM {}
    // The option rows show their delete buttons and reorder handles.
    property bool editing: false
    readonly property bool isQuestionFocused: questionCard.questionFocused

    signal dismissRequested

    color: Theme.groupedBackground
    implicitWidth: 390
    implicitHeight: 844

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("New Question")

    Keys.onEscapePressed: screen.vm.close()

    Connections {
        target: screen.vm

        function onFinished() {
            screen.dismissRequested();
        }
        function onChoicesChanged() {
            if (screen.vm.choiceCount === 0)
                screen.editing = false;
        }
    }

    Component.onCompleted: {
        if (vm.question.length === 0)
            questionCard.focusQuestion();
    }

    function closeKeyboard() {
        questionCard.releaseQuestion();
        screen.forceActiveFocus();
    }

    NavigationBar {
        id: navigationBar

        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: qsTr("New Question")
        color: Theme.groupedBackground
        showsSeparator: false

        CloseToolbarButton {
            objectName: "closeButton"
            // Close hands over the empty prompt first; the view model's end dismisses.
            dismissesScreen: false
            onClicked: screen.vm.close()
        }
        trailingItems: AppToolbarButton {
            objectName: "submitButton"
            text: qsTr("Submit")
            symbol: "arrow.up.circle.fill"
            enabled: !screen.vm.isSubmitDisabled
            color: enabled ? Theme.accent : Theme.placeholderText
            onClicked: screen.vm.submit()
        }
    }

    ComposerTypeChips {
        id: chipRow

        anchors { left: parent.left; right: parent.right; top: navigationBar.bottom }
        vm: screen.vm
    }

    // The Question section and, for choice-style types, the Choices section.
    Flickable {
        id: list

        anchors {
            left: parent.left
            right: parent.right
            top: chipRow.bottom
            bottom: keyboardBar.visible ? keyboardBar.top : parent.bottom
        }
        clip: true
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: sections

            // Capped at the reading width and centred on a wide window.
            width: Math.min(list.width - 32, Theme.readingWidth)
            x: (list.width - width) / 2
            y: 8
            spacing: 8

            ComposerSectionHeader {
                title: qsTr("Question")
                showsEdit: screen.vm.choiceCount > 0
                editing: screen.editing
                onEditToggled: screen.editing = !screen.editing
            }

            ComposerQuestionCard {
                id: questionCard

                Layout.fillWidth: true
                vm: screen.vm
                onCloseKeyboardRequested: screen.closeKeyboard()
            }

            ComposerSectionHeader {
                visible: screen.vm.showsChoices
                Layout.topMargin: 16
                title: qsTr("Choices")
                showsEdit: screen.vm.choiceCount > 0
                editing: screen.editing
                onEditToggled: screen.editing = !screen.editing
            }

            ComposerChoicesCard {
                visible: screen.vm.showsChoices
                Layout.fillWidth: true
                vm: screen.vm
                editing: screen.editing
            }
        }
    }

    ComposerKeyboardBar {
        id: keyboardBar

        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: screen.isQuestionFocused
        onCloseKeyboardRequested: screen.closeKeyboard()
    }

    ComposerAddChoiceAlert {
        vm: screen.vm
    }

    ComposerFileImporter {
        vm: screen.vm
    }
}
