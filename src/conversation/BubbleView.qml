import QtQuick
import QtQuick.Controls
import Owlvana

// One message: the Markdown text in a rounded bubble that opens its menu when tapped. An
// answer also carries an "Options" button in its top trailing corner for the same menu.
// The screen that shows the bubble wires the menu's requests to its own session.
Item {
    id: bubbleView

    property string text
    property bool isResponse: false
    property SpeechManager speechManager
    // Answers on the answer screen can be asked again.
    property bool canRetry: false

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
    readonly property bool speaking: speechManager !== null && speechManager.isSpeaking

    function openMenu(item: Item) {
        menu.popup(item, 0, item.height);
    }

    Rectangle {
        id: body

        width: parent.width
        height: Math.max(48, content.implicitHeight + 2 * Theme.padding)
        radius: 16
        color: bubbleView.bubbleColor
        clip: true

        Accessible.role: Accessible.Button
        Accessible.name: bubbleView.isResponse ? qsTr("Answer") : qsTr("Question")
        Accessible.description: BubbleMarkdown.plainText(bubbleView.text)
        Accessible.onPressAction: bubbleView.openMenu(body)

        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: bubbleView.text.length === 0
            running: visible
            palette.dark: Theme.accent
        }

        Text {
            id: content

            x: Theme.padding
            y: Theme.padding
            // Leave room for the Options button in the corner of an answer.
            width: body.width - 2 * Theme.padding - (bubbleView.isResponse ? 36 : 0)
            visible: bubbleView.text.length > 0
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: bubbleView.foreground
            linkColor: Theme.accent
            font.pixelSize: Theme.bodySize
            font.weight: bubbleView.isResponse ? Font.Medium : Font.Normal
            text: visible ? BubbleMarkdown.html(bubbleView.text, Theme.accent,
                                                Qt.tint(Theme.systemBackground, Qt.rgba(0.5, 0.5, 0.5, 0.14)),
                                                Theme.separator) : ""
            onLinkActivated: link => ShareActions.openLink(link)

            HoverHandler {
                cursorShape: content.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }

        TapHandler {
            // A tap on a link follows the link; anywhere else opens the menu.
            onTapped: (eventPoint) => {
                if (content.linkAt(eventPoint.position.x - content.x, eventPoint.position.y - content.y).length === 0)
                    bubbleView.openMenu(body);
            }
        }
    }

    AppToolbarButton {
        id: optionsButton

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

        SymbolMenuItem {
            text: bubbleView.speaking ? qsTr("Stop Speaking") : qsTr("Speak")
            symbol: bubbleView.speaking ? "speaker.slash" : "speaker.wave.3"
            onTriggered: {
                HapticFeedback.selection();
                if (bubbleView.speechManager.isSpeaking)
                    bubbleView.speechManager.stopSpeaking();
                else
                    bubbleView.speechManager.speak(BubbleMarkdown.plainText(bubbleView.text));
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
        MenuSeparator {
            visible: bubbleView.canRetry
            height: visible ? implicitHeight : 0
        }
        SymbolMenuItem {
            visible: bubbleView.canRetry
            height: visible ? implicitHeight : 0
            text: qsTr("Retry")
            symbol: "arrow.triangle.2.circlepath"
            onTriggered: bubbleView.retryRequested()
        }
    }
}
