import QtQuick
import QtQuick.Controls
import Owlvana

// One message: the Markdown text in a rounded bubble that opens its menu when tapped. An
// answer also carries an "Options" button in its top trailing corner for the same menu.
// The screen that shows the bubble wires the menu's requests to its own session.
Item {
    id: bubbleView

    // The message shown; the view follows its text as it streams in.
    property ChatBubble message
    property bool isResponse: false
    property SpeechManager speechManager
    // Answers on the answer screen can be asked again.
    property bool canRetry: false
    // The stretch of the bubble, in its own coordinates, whose blocks are drawn; the view
    // that scrolls the bubble narrows it to what is on screen (with a margin), so a long
    // answer's blocks far off screen cost nothing to draw.
    property real drawnTop: -Infinity
    property real drawnBottom: Infinity

    signal copyRequested
    signal shareRequested
    signal exportRequested(string contentType)
    signal retryRequested

    implicitWidth: 300
    implicitHeight: body.height

    readonly property color foreground: isResponse ? Theme.accent : Theme.label
    readonly property color bubbleColor: isResponse
                                         ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                                         : Theme.secondarySystemBackground
    // Code blocks sit on a tint of the bubble; table rules are a shade stronger.
    readonly property color codeBackground: Theme.dark ? Qt.tint(Theme.systemBackground, Qt.rgba(1, 1, 1, 0.10))
                                                       : Qt.tint(Theme.systemBackground, Qt.rgba(0.46, 0.46, 0.5, 0.12))
    readonly property color ruleColor: Theme.separator
    readonly property bool speaking: speechManager !== null && speechManager.isSpeaking
    // Blocks of a burst of text are still being added.
    readonly property bool catchingUp: blocks.catchingUp

    // Places the blocks now rather than before the next frame, so the bubble's height is
    // final for a view that scrolls to its end.
    function layOutBlocks() {
        content.forceLayout();
    }

    function openMenu(item: Item) {
        // Under the item, its trailing edges aligned with the item's when it is narrow.
        menu.popup(item, item.width < menu.width ? item.width - menu.width : 0, item.height);
    }

    Rectangle {
        id: body

        objectName: "bubbleBody"
        width: parent.width
        height: Math.max(48, content.implicitHeight + 2 * Theme.padding)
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

        BusyIndicator {
            objectName: "bubbleProgress"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: blocks.isEmpty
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
                const row = content.childAt(x - content.x, y - content.y) as Flickable;
                const block = row ? row.contentItem.children[0] as Text : null;
                if (!block)
                    return "";
                return block.linkAt(x - content.x - row.x + row.contentX, y - content.y - row.y);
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
                }

                // The row keeps the block's place in the column; the text itself is drawn
                // only while the row is within the drawn stretch. A block wider than the
                // bubble (a long formula) scrolls sideways.
                Flickable {
                    id: row

                    required property string html
                    required property string kind
                    required property int index

                    // The first block leaves room for the Options button in an answer's corner.
                    width: content.width - (index === 0 && bubbleView.isResponse ? 30 : 0)
                    height: block.height
                    contentWidth: Math.max(width, block.contentWidth)
                    contentHeight: block.height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    clip: interactive

                    Text {
                        id: block

                        width: row.width
                        visible: content.y + row.y + row.height >= bubbleView.drawnTop
                                 && content.y + row.y <= bubbleView.drawnBottom
                        // Headings stand a little apart from what precedes them.
                        topPadding: row.index === 0 ? 0 : (row.kind === "heading" ? 18 : 10)
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        color: bubbleView.foreground
                        linkColor: Theme.accent
                        font.pixelSize: Theme.bodySize
                        font.weight: bubbleView.isResponse ? Font.Medium : Font.Normal
                        text: row.html

                        HoverHandler {
                            cursorShape: block.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                        }
                    }
                }
            }
        }

        TapHandler {
            // A tap on a link follows the link; anywhere else opens the menu.
            onTapped: (eventPoint) => {
                const link = content.linkAt(eventPoint.position.x, eventPoint.position.y);
                if (link.length === 0)
                    bubbleView.openMenu(body);
                else
                    ShareActions.openLink(link);
            }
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

    AppMenu {
        id: menu

        objectName: "bubbleMenu"

        SymbolMenuItem {
            text: bubbleView.speaking ? qsTr("Stop Speaking") : qsTr("Speak")
            symbol: bubbleView.speaking ? "speaker.slash" : "speaker.wave.3"
            onTriggered: {
                HapticFeedback.selection();
                if (bubbleView.speechManager.isSpeaking)
                    bubbleView.speechManager.stopSpeaking();
                else
                    bubbleView.speechManager.speak(BubbleMarkdown.spokenText(blocks.markdown));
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
    }
}
