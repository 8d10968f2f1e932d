import QtQuick
import QtQuick.Controls
import Owlvana

// One stored question as a read-only conversation: the date of the exchange and the bubbles
// of the whole conversation it belongs to, each with its menu (speak, copy, share, export).
// The title menu deletes the record and pops the screen; Continue asks to open the
// conversation on the answer screen. Pushed by the history list with `record`.
Rectangle {
    id: detail

    property alias record: vm.record
    readonly property HistoryDetailVM vm: vm
    readonly property SpeechManager speechManager: speechManager

    // Continue: the conversation (named by its first record's id) goes on in the answer screen.
    signal continueRequested(string conversationId)

    color: Theme.systemBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Question")

    // Escape goes back to the list, as the History button does.
    Keys.onEscapePressed: event => {
        if (detail.StackView.view)
            detail.StackView.view.pop();
        else
            event.accepted = false;
    }

    HistoryDetailVM {
        id: vm

        onDeleted: if (detail.StackView.view) detail.StackView.view.pop()
    }
    // Shared by both bubbles; speech goes on when the screen is popped.
    SpeechManager {
        id: speechManager
    }

    Component.onCompleted: vm.rebuildConversation()

    NavigationBar {
        id: bar

        objectName: "detailBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("Question")
        hasTitleMenu: true
        onTitleClicked: titleMenu.popup(bar.titleItem, (bar.titleItem.width - titleMenu.width) / 2,
                                        bar.titleItem.height)

        AppToolbarButton {
            objectName: "backButton"
            text: qsTr("History")
            symbol: "chevron.left"
            showsTitle: true
            color: Theme.accent
            onClicked: if (detail.StackView.view) detail.StackView.view.pop()
        }

        trailingItems: AppToolbarButton {
            objectName: "continueButton"
            visible: vm.conversationId !== ""
            text: qsTr("Continue")
            symbol: "bubble.right"
            showsTitle: true
            color: Theme.accent
            onClicked: {
                HapticFeedback.selection();
                detail.continueRequested(vm.conversationId);
            }
        }
    }

    AppMenu {
        id: titleMenu

        objectName: "titleMenu"

        SymbolMenuItem {
            objectName: "deleteQuestionItem"
            text: qsTr("Delete")
            symbol: "trash"
            destructive: true
            onTriggered: vm.deleteQuestion()
        }
    }

    Flickable {
        id: scroller

        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.padding
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Capped at the reading width and centred on a wide window.
        Column {
            id: column

            width: Math.min(scroller.width - 2 * Theme.padding, Theme.readingWidth)
            x: (scroller.width - width) / 2
            y: Theme.padding
            spacing: 20

            Text {
                objectName: "dateLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: vm.dateText
                color: Theme.secondaryLabel
                font.pixelSize: Theme.captionSize
            }

            Repeater {
                model: vm.chatBubbles

                BubbleView {
                    required property ChatBubble bubble
                    required property int index

                    objectName: "historyBubble" + index
                    width: column.width
                    message: bubble
                    isResponse: bubble.isResponse
                    speechManager: detail.speechManager
                    onCopyRequested: vm.copyToPasteboard(bubble.text)
                    onShareRequested: shareSheet.share(BubbleMarkdown.plainText(bubble.text))
                    onExportRequested: contentType => vm.prepareExport(bubble.text, contentType)
                }
            }
        }
    }

    ShareSheet {
        id: shareSheet
    }

    ExportSaveDialog {
        exporter: vm.bubbleExport
    }
}
