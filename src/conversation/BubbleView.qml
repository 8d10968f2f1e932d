import QtQuick
import QtQuick.Controls
import Owlvana

// One message: the Markdown text in a rounded bubble. Its text can be selected and copied;
// the right button, the Menu key, Space or Return on the focused bubble, or a touch tap open
// its menu. An answer also carries an "Options" button in its top trailing corner for it.
// The screen that shows the bubble wires the menu's requests to its own session.
Item {
    id: bubbleView

    // The message shown; the view follows its text as it streams in.
    property ChatBubble message
    property bool isResponse: false
    property SpeechManager speechManager
    // Answers on the answer screen can be asked again.
    property bool canRetry: false
    // On the answer screen while nothing streams: an answer can be regenerated, a question
    // edited and sent again.
    property bool canRegenerate: false
    property bool canEdit: false
    // The stretch of the bubble, in its own coordinates, whose blocks are drawn; the view
    // that scrolls the bubble narrows it to what is on screen (with a margin), so a long
    // answer's blocks far off screen cost nothing to draw.
    property real drawnTop: -Infinity
    property real drawnBottom: Infinity

    signal copyRequested
    signal shareRequested
    signal exportRequested(string contentType)
    signal retryRequested
    signal regenerateRequested
    signal editRequested

    implicitWidth: 300
    // Room at the bottom for what the screen puts under the bubble (the follow-up chips).
    property real accessoryHeight: 0

    implicitHeight: body.height + Math.max(failedNote.visible ? failedNote.height : 0,
                                           modeTag.visible ? modeTag.height : 0) + accessoryHeight

    readonly property color foreground: isResponse ? Theme.accent : Theme.label
    readonly property color bubbleColor: isResponse ? Theme.answerBubble : Theme.questionBubble
    readonly property color codeBackground: Theme.codeBackground
    readonly property color ruleColor: Theme.separator
    readonly property bool speaking: speechManager !== null && speechManager.isSpeaking
    // The answer stopped before it was whole: a note under its text says so.
    readonly property bool incomplete: message !== null && message.incomplete
    // Blocks of a burst of text are still being added.
    readonly property bool catchingUp: blocks.catchingUp

    // Places the blocks now rather than before the next frame, so the bubble's height is
    // final for a view that scrolls to its end.
    function layOutBlocks() {
        content.forceLayout();
    }

    function openMenu(item: Item) {
        const menu = bubbleView.madeMenu();
        // Under the item, its trailing edges aligned with the item's when it is narrow.
        menu.popup(item, item.width < menu.width ? item.width - menu.width : 0, item.height);
    }
    function openMenuAt(item: Item, x: real, y: real) {
        bubbleView.madeMenu().popup(item, x, y);
    }
    // The menu is made when it first opens: bubbles are made far more often than their menus
    // are used, and its dozen rows were a good part of a bubble's making.
    function madeMenu() {
        menuLoader.active = true;
        return menuLoader.item;
    }
    // The Menu key (or Shift+F10) opens the menu from the keyboard.
    function menuKey(event: KeyEvent, item: Item) {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true;
            bubbleView.openMenu(item);
        }
    }

    Rectangle {
        id: body

        objectName: "bubbleBody"
        width: parent.width
        height: Math.max(48, content.implicitHeight + 2 * Theme.padding
                             + (incompleteNote.visible ? incompleteNote.height + (blocks.isEmpty ? 0 : 8) : 0))
        radius: 16
        color: bubbleView.bubbleColor
        clip: true
        // Reached with Tab; Space or Return opens the menu.
        activeFocusOnTab: true
        border.width: activeFocus ? 2 : 0
        border.color: Theme.accent

        Accessible.role: Accessible.Button
        Accessible.name: bubbleView.isResponse ? qsTr("Answer") : qsTr("Question")
        Accessible.description: blocks.plainText
        Accessible.focusable: true
        Accessible.focused: activeFocus
        Accessible.onPressAction: bubbleView.openMenu(body)
        Keys.onSpacePressed: bubbleView.openMenu(body)
        Keys.onReturnPressed: bubbleView.openMenu(body)
        Keys.onEnterPressed: bubbleView.openMenu(body)
        Keys.onPressed: event => bubbleView.menuKey(event, body)

        BusyIndicator {
            objectName: "bubbleProgress"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: blocks.isEmpty && !bubbleView.incomplete
            running: visible
            palette.dark: Theme.accent
            Accessible.name: qsTr("Generating a response")
        }

        // One Text item per block of the Markdown: while an answer streams in, only the
        // growing last block is laid out again.
        Column {
            id: content

            // The link under a point of the bubble, or "".
            function linkAt(x: real, y: real): string {
                const row = content.childAt(x - content.x, y - content.y);
                const block = row ? row.children[0] as TextEdit : null;
                if (!block)
                    return "";
                return block.linkAt(x - content.x - row.x - block.x, y - content.y - row.y);
            }

            objectName: "bubbleContent"
            x: Theme.padding
            y: Theme.padding
            width: body.width - 2 * Theme.padding
            visible: !blocks.isEmpty

            Repeater {
                model: BubbleBlockModel {
                    id: blocks
                    // A streaming answer is redrawn at most once per frame.
                    updateInterval: 16
                    bubble: bubbleView.message
                    linkColor: Theme.accent
                    codeBackground: bubbleView.codeBackground
                    ruleColor: bubbleView.ruleColor
                    textFont: Qt.font({ pixelSize: Theme.bodySize,
                                        weight: bubbleView.isResponse ? Font.Medium : Font.Normal })
                    textColor: bubbleView.foreground
                    mathSourceColor: Theme.secondaryLabel
                    // Read aloud once its formulas are in words.
                    onSpokenTextReady: (text) => bubbleView.speechManager.speak(text)
                }

                // The row keeps the block's place in the column; the text itself is drawn
                // only while the row is within the drawn stretch.
                Item {
                    id: row

                    required property string html
                    required property string kind
                    required property int index

                    // A code block keeps its lines: it scrolls sideways instead (CodeBlockBar).
                    readonly property bool isCode: row.kind === "code_block"
                    // So does a block with something that cannot wrap and is wider than the
                    // bubble: a long display formula, a wide table.
                    readonly property bool scrollsSideways: isCode || block.contentWidth > row.width + 0.5

                    // The first block leaves room for the Options button in an answer's corner.
                    width: content.width - (index === 0 && bubbleView.isResponse ? 30 : 0)
                    // Set by a code block's bar: how far it is scrolled, and by how much it
                    // is wider than the bubble (room for the scroll bar then).
                    property real codeScrollX: 0
                    property real codeOverflow: 0
                    height: block.height + (row.codeOverflow > 0 ? 12 : 0)
                    clip: row.scrollsSideways

                    // Read-only but selectable (mouse, and Shift with the arrow keys once
                    // clicked); Ctrl+C copies the selection.
                    TextEdit {
                        id: block

                        x: -row.codeScrollX
                        width: row.isCode ? Math.max(row.width, implicitWidth) : row.width
                        visible: content.y + row.y + row.height >= bubbleView.drawnTop
                                 && content.y + row.y <= bubbleView.drawnBottom
                        // Headings stand a little apart from what precedes them.
                        topPadding: row.index === 0 ? 0 : (row.kind === "heading" ? 18 : 10)
                        textFormat: Text.RichText
                        wrapMode: row.isCode ? TextEdit.NoWrap : TextEdit.Wrap
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        activeFocusOnTab: false
                        selectionColor: Theme.tinted(Theme.accent, 0.35)
                        selectedTextColor: bubbleView.foreground
                        color: bubbleView.foreground
                        font.pixelSize: Theme.bodySize
                        font.weight: bubbleView.isResponse ? Font.Medium : Font.Normal
                        text: row.html
                        Accessible.ignored: true
                        onLinkActivated: link => ShareActions.openLink(link)
                        Keys.onPressed: event => bubbleView.menuKey(event, body)

                        HoverHandler {
                            cursorShape: block.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                        }
                    }
                    Loader {
                        id: codeBar
                        anchors.fill: parent
                        active: row.scrollsSideways
                        sourceComponent: CodeBlockBar {
                            code: block
                            copyable: row.isCode
                            onScrollXChanged: row.codeScrollX = scrollX
                            onOverflowChanged: row.codeOverflow = overflow
                            Component.onCompleted: row.codeOverflow = overflow
                        }
                    }
                }
            }
        }

        Text {
            id: incompleteNote

            objectName: "incompleteNote"
            x: Theme.padding
            y: blocks.isEmpty ? Theme.padding : content.y + content.implicitHeight + 8
            width: body.width - 2 * Theme.padding
            visible: bubbleView.incomplete
            text: qsTr("The answer was cut short")
            wrapMode: Text.Wrap
            color: Theme.secondaryLabel
            font.pixelSize: Theme.captionSize
            font.italic: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // A left click selects text (and follows links); the right button opens the menu at
        // the pointer, as does a tap on a touch screen that is not on a link.
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: eventPoint => bubbleView.openMenuAt(body, eventPoint.position.x, eventPoint.position.y)
        }
        TapHandler {
            acceptedDevices: PointerDevice.TouchScreen
            onTapped: eventPoint => {
                if (content.linkAt(eventPoint.position.x, eventPoint.position.y).length === 0)
                    bubbleView.openMenu(body);
            }
        }
    }

    // A question asked in a tutoring mode says which, under the bubble.
    Text {
        id: modeTag

        objectName: "modeTag"
        anchors.top: body.bottom
        anchors.left: parent.left
        topPadding: 4
        visible: bubbleView.message !== null && !bubbleView.isResponse && bubbleView.message.tag !== ""
        text: bubbleView.message !== null ? bubbleView.message.tag : ""
        color: Theme.accent
        font.pixelSize: Theme.footnoteSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // A question whose request failed says so under the bubble.
    Row {
        id: failedNote

        objectName: "failedNote"
        anchors.top: body.bottom
        anchors.right: parent.right
        topPadding: 4
        spacing: 4
        visible: bubbleView.message !== null && bubbleView.message.failed

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.circle"
            color: Theme.destructive
            size: Theme.footnoteSize + 2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Not answered")
            color: Theme.destructive
            font.pixelSize: Theme.footnoteSize
        }
    }

    AppToolbarButton {
        id: optionsButton

        objectName: "optionsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 13 - 8
        implicitHeight: 36
        implicitWidth: 36
        visible: bubbleView.isResponse
        text: qsTr("Options")
        symbol: "ellipsis.circle"
        color: Theme.accent
        onClicked: bubbleView.openMenu(optionsButton)
    }

    Loader {
        id: menuLoader

        active: false
        sourceComponent: AppMenu {
            objectName: "bubbleMenu"

            SymbolMenuItem {
                text: bubbleView.speaking ? qsTr("Stop Speaking") : qsTr("Speak")
                symbol: bubbleView.speaking ? "speaker.slash" : "speaker.wave.3"
                onTriggered: {
                    HapticFeedback.selection();
                    if (bubbleView.speechManager.isSpeaking)
                        bubbleView.speechManager.stopSpeaking();
                    else
                        blocks.prepareSpokenText();
                }
            }
            MenuSeparator {}
            SymbolMenuItem {
                text: qsTr("Copy")
                symbol: "doc.on.doc"
                onTriggered: bubbleView.copyRequested()
            }
            SymbolMenuItem {
                text: qsTr("Share")
                symbol: "square.and.arrow.up"
                onTriggered: bubbleView.shareRequested()
            }
            AppMenu {
                title: qsTr("Export")
                symbol: "arrow.up.doc"

                SymbolMenuItem {
                    text: qsTr("Markdown")
                    symbol: "chevron.left.slash.chevron.right"
                    onTriggered: bubbleView.exportRequested("text/markdown")
                }
                SymbolMenuItem {
                    text: qsTr("Rich Text")
                    symbol: "list.bullet.below.rectangle"
                    onTriggered: bubbleView.exportRequested("application/rtf")
                }
                SymbolMenuItem {
                    text: qsTr("PDF")
                    symbol: "text.document"
                    onTriggered: bubbleView.exportRequested("application/pdf")
                }
                SymbolMenuItem {
                    text: qsTr("Plain Text")
                    symbol: "text.justify.left"
                    onTriggered: bubbleView.exportRequested("text/plain")
                }
            }
            // Their heights follow canRetry, not `visible`: a closed menu's rows all read as
            // invisible, and the height the menu opens with would leave them out.
            MenuSeparator {
                visible: bubbleView.canRetry
                height: bubbleView.canRetry ? implicitHeight : 0
            }
            SymbolMenuItem {
                objectName: "retryItem"
                visible: bubbleView.canRetry
                height: bubbleView.canRetry ? implicitHeight : 0
                text: qsTr("Retry")
                symbol: "arrow.triangle.2.circlepath"
                onTriggered: bubbleView.retryRequested()
            }
            SymbolMenuItem {
                objectName: "regenerateItem"
                visible: bubbleView.canRegenerate
                height: bubbleView.canRegenerate ? implicitHeight : 0
                text: qsTr("Regenerate")
                symbol: "arrow.clockwise"
                onTriggered: bubbleView.regenerateRequested()
            }
            MenuSeparator {
                visible: bubbleView.canEdit
                height: bubbleView.canEdit ? implicitHeight : 0
            }
            SymbolMenuItem {
                objectName: "editItem"
                visible: bubbleView.canEdit
                height: bubbleView.canEdit ? implicitHeight : 0
                text: qsTr("Edit and Resend")
                symbol: "square.and.pencil"
                onTriggered: bubbleView.editRequested()
            }
        }
    }
}
