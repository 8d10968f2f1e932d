import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Owlvana

// The question composer: type chips, the question, lettered options, and Close / Submit.
// It ends by emitting finished() with the composed prompt (empty after Close); whoever
// presents it closes the sheet and uses the prompt. Keyboard: Tab visits Close, Submit,
// the chips, the question, the add menu and the option rows; Space or Enter presses the
// focused button; Escape is Close (inside the add-option alert, its Cancel); Delete removes
// the focused option and Ctrl+Up/Down moves it.
Rectangle {
    id: screen

    property ManualQuestionVM model: ManualQuestionVM {}
    // The prompt handed over when the composer ended.
    property string manualQuestionPrompt
    readonly property bool isQuestionFocused: questionField.activeFocus
    property bool editing: false

    signal finished(string manualQuestionPrompt)

    color: Theme.groupedBackground
    implicitWidth: 390
    implicitHeight: 844

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("New Question")

    Keys.onEscapePressed: screen.model.close()

    Connections {
        target: screen.model

        function onFinished(prompt) {
            screen.manualQuestionPrompt = prompt
            screen.finished(prompt)
        }
        function onFileImporterPresentedChanged() {
            if (screen.model.fileImporterPresented)
                fileImporter.open()
        }
        function onAddChoiceAlertPresentedChanged() {
            if (screen.model.addChoiceAlertPresented)
                addChoiceAlert.open()
            else
                addChoiceAlert.close()
        }
        function onChoicesChanged() {
            if (screen.model.choiceCount === 0)
                screen.editing = false
        }
    }

    Component.onCompleted: {
        if (model.question.length === 0)
            questionField.forceActiveFocus()
    }

    function tinted(base, alpha) {
        return Qt.rgba(base.r, base.g, base.b, alpha)
    }

    function closeKeyboard() {
        questionField.focus = false
        screen.forceActiveFocus()
    }

    // Navigation bar: Close, the title, Submit.
    Rectangle {
        id: navigationBar

        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: Theme.groupedBackground

        Label {
            anchors.centerIn: parent
            text: qsTr("New Question")
            color: Theme.label
            font.pixelSize: Theme.headlineSize
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ToolbarSymbolButton {
            objectName: "closeButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            title: qsTr("Close")
            symbolName: "xmark"
            tint: Theme.accent
            onClicked: screen.model.close()
        }

        ToolbarSymbolButton {
            objectName: "submitButton"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            title: qsTr("Submit")
            symbolName: "arrow.up.circle.fill"
            enabled: !screen.model.isSubmitDisabled
            tint: enabled ? Theme.accent : Theme.placeholderText
            onClicked: screen.model.submit()
        }
    }

    // The type chips, pinned above the list.
    ListView {
        id: chipRow

        objectName: "chipRow"
        anchors { left: parent.left; right: parent.right; top: navigationBar.bottom }
        height: 56
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        bottomMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: screen.model.types
        currentIndex: screen.model.questionType
        highlightFollowsCurrentItem: false
        // Every chip exists, so Tab can reach each; the arrows do not move the selection.
        cacheBuffer: 2000
        keyNavigationEnabled: false

        Component.onCompleted: centreChip(screen.model.questionType, false)

        NumberAnimation {
            id: chipScroll

            target: chipRow
            property: "contentX"
            duration: 250
            easing.type: Easing.InOutQuad
        }

        function centreChip(index, animated) {
            const chip = itemAtIndex(index)
            if (!chip)
                return
            const first = originX - leftMargin
            const last = originX + contentWidth + rightMargin - width
            const target = Math.max(first, Math.min(last, chip.x + chip.width / 2 - width / 2))
            chipScroll.stop()
            if (animated) {
                chipScroll.to = target
                chipScroll.start()
            } else {
                contentX = target
            }
        }

        delegate: AbstractButton {
            id: chip

            required property int index
            required property string modelData
            readonly property bool selected: index === screen.model.questionType

            objectName: "typeChip" + index
            height: 40
            padding: 10
            focusPolicy: Qt.StrongFocus
            Accessible.name: modelData
            Accessible.role: Accessible.Button
            Accessible.checkable: true
            Accessible.checked: selected
            Accessible.onPressAction: chip.clicked()
            Keys.onReturnPressed: chip.clicked()
            Keys.onEnterPressed: chip.clicked()
            onVisualFocusChanged: if (visualFocus) chipRow.centreChip(index, false)

            contentItem: Row {
                spacing: 6

                ManualQuestionSymbol {
                    name: screen.model.iconName(chip.modelData)
                    color: chip.selected ? Theme.accent : Theme.secondaryLabel
                    size: Theme.bodySize
                    height: parent.height
                }
                Label {
                    text: qsTranslate("QuestionTypes", chip.modelData)
                    color: chip.selected ? Theme.accent : Theme.secondaryLabel
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.Medium
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                }
            }
            background: Rectangle {
                radius: height / 2
                color: chip.selected ? screen.tinted(Theme.accent, 0.2) : Theme.secondaryGroupedBackground
                border.width: chip.visualFocus ? 2 : 0
                border.color: Theme.accent
            }

            onClicked: {
                screen.model.selectType(index)
                chipRow.centreChip(index, true)
            }
        }
    }

    // The list: the Question section and, for choice-style types, the Choices section.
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

            x: 16
            y: 8
            width: list.width - 32
            spacing: 8

            SectionHeader {
                title: qsTr("Question")
                showsEdit: screen.model.choiceCount > 0
            }

            Rectangle {
                Layout.fillWidth: true
                radius: 10
                color: Theme.secondaryGroupedBackground
                implicitHeight: questionColumn.implicitHeight + 24

                ColumnLayout {
                    id: questionColumn

                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 10

                    ScrollView {
                        id: questionScroll

                        Layout.fillWidth: true
                        // At least 70 points; grows with the text up to eight lines.
                        Layout.preferredHeight: Math.max(70, Math.min(questionField.implicitHeight,
                            questionField.topPadding + questionField.bottomPadding
                            + 8 * fontMetrics.lineSpacing))
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                        TextArea {
                            id: questionField

                            objectName: "questionField"
                            text: screen.model.question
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
                            onTextChanged: if (text !== screen.model.question) screen.model.question = text
                        }
                    }

                    FontMetrics {
                        id: fontMetrics

                        font: questionField.font
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        AbstractButton {
                            id: addMenuButton

                            objectName: "addMenuButton"
                            implicitWidth: 32
                            implicitHeight: 32
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: qsTr("Add")
                            Accessible.role: Accessible.ButtonMenu
                            Accessible.onPressAction: addMenuButton.clicked()
                            Keys.onReturnPressed: addMenuButton.clicked()
                            Keys.onEnterPressed: addMenuButton.clicked()
                            background: FocusRing {
                                shown: addMenuButton.visualFocus
                                radius: 8
                            }
                            contentItem: ManualQuestionSymbol {
                                name: "plus"
                                size: 24
                                font.weight: Font.Medium
                                color: Theme.secondaryLabel
                            }
                            onClicked: addMenu.popup(addMenuButton, 0, addMenuButton.height)

                            Menu {
                                id: addMenu

                                objectName: "addMenu"
                                topPadding: 6
                                bottomPadding: 6

                                background: Rectangle {
                                    implicitWidth: 230
                                    radius: 12
                                    color: Theme.secondarySystemBackground
                                    border.color: Theme.separator
                                    border.width: 1
                                }
                                delegate: MenuItem {}

                                MenuItem {
                                    id: pasteTextItem

                                    objectName: "pasteTextItem"
                                    text: qsTr("Paste Text")
                                    Accessible.name: text
                                    Accessible.onPressAction: pasteTextItem.clicked()
                                    onTriggered: screen.model.pasteText()
                                    contentItem: MenuRow { symbolName: "doc.on.clipboard"; title: qsTr("Paste Text") }
                                    background: MenuHighlight { highlighted: pasteTextItem.highlighted }
                                }
                                MenuItem {
                                    id: uploadFileItem

                                    objectName: "uploadFileItem"
                                    text: qsTr("Upload File")
                                    Accessible.name: text
                                    Accessible.onPressAction: uploadFileItem.clicked()
                                    onTriggered: {
                                        screen.closeKeyboard()
                                        screen.model.requestUpload()
                                    }
                                    contentItem: MenuRow { symbolName: "square.and.arrow.down"; title: qsTr("Upload File") }
                                    background: MenuHighlight { highlighted: uploadFileItem.highlighted }
                                }
                            }
                        }

                        AbstractButton {
                            objectName: "rowCloseKeyboardButton"
                            // Pressing it must not take the focus: that would hide it.
                            focusPolicy: Qt.NoFocus
                            visible: screen.isQuestionFocused
                            implicitWidth: 32
                            implicitHeight: 32
                            Accessible.name: qsTr("Close Keyboard")
                            Accessible.role: Accessible.Button
                            Accessible.onPressAction: clicked()
                            contentItem: ManualQuestionSymbol {
                                name: "keyboard.chevron.compact.down"
                                size: 22
                                font.weight: Font.Medium
                                color: Theme.secondaryLabel
                            }
                            onClicked: {
                                HapticFeedback.selection()
                                screen.closeKeyboard()
                            }
                        }

                        Item { Layout.fillWidth: true }

                        Label {
                            id: counter

                            objectName: "characterCounter"
                            readonly property color tone: screen.model.isOverLimit ? Theme.destructive : Theme.secondaryLabel
                            text: screen.model.counterText
                            color: tone
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            topPadding: 4
                            bottomPadding: 4
                            leftPadding: 10
                            rightPadding: 10
                            Accessible.name: text
                            background: Rectangle {
                                radius: height / 2
                                color: screen.tinted(counter.tone, 0.1)
                            }
                        }
                    }

                    // A document being imported: the window stays usable, and Cancel ends it.
                    RowLayout {
                        objectName: "importRow"
                        Layout.fillWidth: true
                        visible: screen.model.importing
                        spacing: 8

                        BusyIndicator {
                            running: screen.model.importing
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
                        Button {
                            objectName: "cancelImportButton"
                            text: qsTr("Cancel")
                            Accessible.name: text
                            Accessible.onPressAction: clicked()
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: screen.model.cancelImport()
                        }
                    }
                    // What the last import refused or cut, naming the limit.
                    Label {
                        objectName: "importMessage"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: screen.model.importMessage
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.bodySize
                        color: Theme.secondaryLabel
                        Accessible.name: text
                    }
                }
            }

            SectionHeader {
                visible: screen.model.showsChoices
                Layout.topMargin: 16
                title: qsTr("Choices")
                showsEdit: screen.model.choiceCount > 0
            }

            Rectangle {
                objectName: "choicesSection"
                visible: screen.model.showsChoices
                Layout.fillWidth: true
                radius: 10
                clip: true
                color: Theme.secondaryGroupedBackground
                implicitHeight: choiceColumn.implicitHeight

                Column {
                    id: choiceColumn

                    width: parent.width

                    Repeater {
                        model: screen.model.choices

                        delegate: ChoiceRow {
                            required property int index
                            required property var modelData

                            width: choiceColumn.width
                            rowIndex: index
                            prefix: modelData.prefix
                            choiceText: modelData.text
                        }
                    }

                    AbstractButton {
                        id: addChoiceButton

                        objectName: "addChoiceButton"
                        width: parent.width
                        height: 50
                        enabled: screen.model.canAddChoice
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: qsTr("Add Choice")
                        Accessible.role: Accessible.Button
                        Accessible.onPressAction: addChoiceButton.clicked()
                        Keys.onReturnPressed: addChoiceButton.clicked()
                        Keys.onEnterPressed: addChoiceButton.clicked()
                        background: Item {
                            opacity: addChoiceButton.enabled ? (addChoiceButton.down ? 0.8 : 1) : 0.4

                            Rectangle {
                                anchors.fill: parent
                                radius: 10
                                color: Theme.accent
                            }
                            // Square top corners below the option rows.
                            Rectangle {
                                visible: screen.model.choiceCount > 0
                                anchors { left: parent.left; right: parent.right; top: parent.top }
                                height: parent.height / 2
                                color: Theme.accent
                            }
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: 3
                                radius: 8
                                color: "transparent"
                                border.width: 2
                                border.color: "white"
                                visible: addChoiceButton.visualFocus
                            }
                        }
                        contentItem: Item {
                          Row {
                            spacing: 0
                            anchors.centerIn: parent

                            ManualQuestionSymbol {
                                name: "plus.square"
                                color: "white"
                                size: Theme.bodySize + 2
                                font.bold: true
                                height: addChoiceButton.height
                            }
                            Label {
                                text: qsTr(" Add Choice")
                                color: "white"
                                font.pixelSize: Theme.bodySize
                                font.bold: true
                                height: addChoiceButton.height
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        }
                        onClicked: screen.model.requestAddChoice()
                    }
                }
            }
        }
    }

    // Above the on-screen keyboard while the question is being typed.
    Rectangle {
        id: keyboardBar

        objectName: "keyboardBar"
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
        }
        height: visible ? 44 : 0
        visible: screen.isQuestionFocused
        color: Theme.secondarySystemBackground

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.separator
        }

        ToolbarSymbolButton {
            objectName: "keyboardCloseButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            title: qsTr("Close Keyboard")
            symbolName: "keyboard.chevron.compact.down"
            tint: Theme.accent
            focusPolicy: Qt.NoFocus
            onClicked: screen.closeKeyboard()
        }
    }

    // The add-option alert.
    Popup {
        id: addChoiceAlert

        objectName: "addChoiceAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 270
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        focus: true
        onOpened: optionField.forceActiveFocus()
        Overlay.modal: Rectangle { color: "#66000000" }

        background: Rectangle {
            radius: 14
            color: Theme.secondarySystemBackground
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Accessible.role: Accessible.AlertMessage
            Accessible.name: qsTr("Add a Choice")
            Accessible.description: qsTr("What should this option say?")
            // Escape is the alert's Cancel.
            Keys.onEscapePressed: screen.model.cancelAddChoice()

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: qsTr("Add a Choice")
                color: Theme.label
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: qsTr("What should this option say?")
                color: Theme.label
                font.pixelSize: Theme.footnoteSize
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
            TextField {
                id: optionField

                objectName: "optionField"
                Layout.fillWidth: true
                Layout.margins: 16
                text: screen.model.choiceText
                placeholderText: qsTr("Enter your option")
                placeholderTextColor: Theme.placeholderText
                color: Theme.label
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                Accessible.name: qsTr("Enter your option")
                onTextChanged: if (text !== screen.model.choiceText) screen.model.choiceText = text
                onAccepted: screen.model.confirmAddChoice()
                background: Rectangle {
                    radius: 6
                    color: Theme.systemBackground
                    border.color: Theme.separator
                    border.width: 1
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                AlertButton {
                    objectName: "alertCancelButton"
                    title: qsTr("Cancel")
                    onClicked: screen.model.cancelAddChoice()
                }
                Rectangle { Layout.fillHeight: true; width: 1; color: Theme.separator }
                AlertButton {
                    objectName: "alertAddButton"
                    title: qsTr("Add Choice")
                    bold: true
                    onClicked: screen.model.confirmAddChoice()
                }
            }
        }
    }

    FileDialog {
        id: fileImporter

        objectName: "fileImporter"
        title: qsTr("Upload File")
        fileMode: FileDialog.OpenFile
        nameFilters: [
            qsTr("Documents (*.pdf *.txt *.text *.md *.markdown *.rtf *.rtfd *.html *.htm *.csv *.xml *.json)"),
            qsTr("PDF (*.pdf)"),
            qsTr("Plain text (*.txt *.text *.md *.markdown)"),
            qsTr("Rich text (*.rtf *.rtfd)"),
            qsTr("HTML (*.html *.htm)"),
            qsTr("Text (*.txt *.text *.md *.markdown *.csv *.xml *.json *.rtf *.html *.htm)")
        ]
        onAccepted: screen.model.importDocument(selectedFile)
        onRejected: screen.model.fileImporterPresented = false
    }

    // A toolbar button: its symbol in the given colour, its title for accessibility.
    component ToolbarSymbolButton: AbstractButton {
        id: toolbarButton

        property string title
        property string symbolName
        property color tint: Theme.accent

        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Accessible.role: Accessible.Button
        Accessible.onPressAction: toolbarButton.clicked()
        Keys.onReturnPressed: toolbarButton.clicked()
        Keys.onEnterPressed: toolbarButton.clicked()
        contentItem: ManualQuestionSymbol {
            name: toolbarButton.symbolName
            color: toolbarButton.tint
            size: 24
            opacity: toolbarButton.down ? 0.5 : 1
        }
        background: FocusRing {
            shown: toolbarButton.visualFocus
            radius: 10
        }
    }

    component SectionHeader: RowLayout {
        id: header

        property string title
        property bool showsEdit

        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4

        Label {
            Layout.fillWidth: true
            text: header.title
            color: Theme.label
            font.pixelSize: 20
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        AbstractButton {
            id: editButton

            objectName: "editButton"
            visible: header.showsEdit
            implicitHeight: 32
            implicitWidth: 64
            text: screen.editing ? qsTr("Done") : qsTr("Edit")
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Accessible.role: Accessible.Button
            Accessible.onPressAction: editButton.clicked()
            Keys.onReturnPressed: editButton.clicked()
            Keys.onEnterPressed: editButton.clicked()
            background: FocusRing {
                shown: editButton.visualFocus
                radius: 6
            }
            contentItem: Label {
                text: editButton.text
                color: Theme.accent
                opacity: editButton.down ? 0.5 : 1
                font.pixelSize: Theme.bodySize
                font.weight: screen.editing ? Font.DemiBold : Font.Normal
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: screen.editing = !screen.editing
        }
    }

    component MenuRow: Row {
        property string symbolName
        property string title

        spacing: 10
        leftPadding: 4

        ManualQuestionSymbol {
            name: parent.symbolName
            color: Theme.label
            size: 18
            width: 22
            height: parent.height
        }
        Label {
            text: parent.title
            color: Theme.label
            font.pixelSize: Theme.bodySize
            verticalAlignment: Text.AlignVCenter
        }
    }

    component MenuHighlight: Rectangle {
        property bool highlighted

        implicitHeight: 44
        color: highlighted ? screen.tinted(Theme.label, 0.08) : "transparent"
    }

    component AlertButton: AbstractButton {
        id: alertButton

        property string title
        property bool bold: false

        Layout.fillWidth: true
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Accessible.role: Accessible.Button
        Accessible.onPressAction: alertButton.clicked()
        Keys.onReturnPressed: alertButton.clicked()
        Keys.onEnterPressed: alertButton.clicked()
        contentItem: Label {
            text: alertButton.title
            color: Theme.accent
            font.pixelSize: Theme.bodySize
            font.weight: alertButton.bold ? Font.DemiBold : Font.Normal
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: alertButton.down ? screen.tinted(Theme.label, 0.08) : "transparent"

            FocusRing {
                anchors.fill: parent
                anchors.margins: 2
                shown: alertButton.visualFocus
                radius: 6
            }
        }
    }

    // One option: its letter and text; swipe to delete, and in edit mode delete and reorder.
    component ChoiceRow: SwipeDelegate {
        id: row

        property int rowIndex
        property string prefix
        property string choiceText

        objectName: "choiceRow" + rowIndex
        height: 48
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: prefix + " " + choiceText
        swipe.enabled: !screen.editing
        // The keyboard's way to what swiping and edit mode do.
        Keys.onDeletePressed: screen.model.removeChoice(row.rowIndex)
        Keys.onPressed: event => {
            if (!(event.modifiers & Qt.ControlModifier))
                return;
            if (event.key === Qt.Key_Up && row.rowIndex > 0) {
                screen.model.moveChoice(row.rowIndex, row.rowIndex - 1);
                event.accepted = true;
            } else if (event.key === Qt.Key_Down && row.rowIndex < screen.model.choiceCount - 1) {
                screen.model.moveChoice(row.rowIndex, row.rowIndex + 1);
                event.accepted = true;
            }
        }

        // The first row carries the card's rounded top corners.
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: row.rowIndex === 0 ? 10 : 0
                color: Theme.secondaryGroupedBackground
            }
            Rectangle {
                visible: row.rowIndex === 0
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height / 2
                color: Theme.secondaryGroupedBackground
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: Theme.accent
                visible: row.visualFocus
            }
        }

        contentItem: Item {
            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
                spacing: 8

                AbstractButton {
                    objectName: "deleteChoiceButton"
                    visible: screen.editing
                    implicitWidth: 28
                    implicitHeight: 28
                    // The row's Delete key does the same.
                    focusPolicy: Qt.NoFocus
                    Accessible.name: qsTr("Delete")
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: screen.model.removeChoice(row.rowIndex)
                    contentItem: ManualQuestionSymbol {
                        name: "minus.circle.fill"
                        color: Theme.destructive
                        size: 22
                    }
                    onClicked: screen.model.removeChoice(row.rowIndex)
                }
                Label {
                    text: row.prefix
                    color: Theme.label
                    font.pixelSize: Theme.bodySize
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    text: row.choiceText
                    color: Theme.label
                    font.pixelSize: Theme.bodySize
                    elide: Text.ElideRight
                }
                ManualQuestionSymbol {
                    objectName: "reorderHandle"
                    visible: screen.editing
                    Accessible.ignored: false
                    Accessible.role: Accessible.Grip
                    Accessible.name: qsTr("Reorder")
                    name: "line.3.horizontal"
                    color: Theme.secondaryLabel
                    size: 22
                    Layout.preferredWidth: 32
                    Layout.fillHeight: true

                    DragHandler {
                        target: null
                        yAxis.enabled: true
                        xAxis.enabled: false
                        onActiveChanged: {
                            if (!active) {
                                const to = Math.max(0, Math.min(screen.model.choiceCount - 1,
                                    row.rowIndex + Math.round(translation.y / row.height)))
                                screen.model.moveChoice(row.rowIndex, to)
                            }
                        }
                    }
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 16 }
                height: 1
                color: Theme.separator
                opacity: 0.6
            }
        }

        swipe.right: Rectangle {
            width: 88
            height: row.height
            anchors.right: parent.right
            color: Theme.destructive
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Delete")
            Accessible.onPressAction: screen.model.removeChoice(row.rowIndex)

            Label {
                anchors.centerIn: parent
                text: qsTr("Delete")
                color: "white"
                font.pixelSize: Theme.bodySize
            }
            TapHandler {
                onTapped: screen.model.removeChoice(row.rowIndex)
            }
        }
    }
}
