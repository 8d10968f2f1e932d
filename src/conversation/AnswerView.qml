import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Owlvana

// The conversation screen, shown as a sheet with a photo's crop or a composed question.
// It owns its session, its chat provider and its speech service; closing it (destroying
// it) cancels a running answer and stops speech.
Rectangle {
    id: screen

    // What the home screen hands over: a composed question, or a photo crop (a QImage).
    property string manualQuestionPrompt
    property var croppedImage
    // Or the home screen, whose crop is read as this screen is made: an image handed over
    // in a script value is released before a screen made between frames gets to it.
    property ScannerVM photoSource
    // Or a conversation from history to go on with (its first record's id).
    property string continuedConversationId

    readonly property AnswerVM vm: session
    readonly property ChatProvider chatProvider: chatProvider

    signal dismissRequested

    color: Theme.systemBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("AI Tutor")
    // While an alert is up, the screen behind it is inert.
    readonly property bool alertShown: chatProvider.fetchFailed || session.scanFetchFailed
    // Escape does what Close does.
    Keys.onEscapePressed: {
        HapticFeedback.selection();
        screen.dismissRequested();
    }

    AnswerVM {
        id: session
        onTimerTicked: if (session.isLoading) conversation.scrollToBottom()
        onDidFinishGeneratingBubbleChanged: if (session.didFinishGeneratingBubble) conversation.scrollToBottom()
        onPromptFocusReleased: promptField.focus = false
        onPromptFocusRequested: promptField.forceActiveFocus()
    }
    ChatProvider {
        id: chatProvider
    }
    SpeechManager {
        id: speech
    }

    Component.onCompleted: {
        if (screen.continuedConversationId !== "")
            session.continueConversation(screen.continuedConversationId);
        else
            session.start(screen.manualQuestionPrompt,
                          // qmllint disable type
                          screen.photoSource ? screen.photoSource.croppedImage : screen.croppedImage,
                          // qmllint enable type
                          chatProvider);
        session.stopTimerUnlessLoading();
    }
    Component.onDestruction: {
        chatProvider.cancelStreamTask();
        speech.stopSpeaking();
    }

    NavigationBar {
        id: bar

        objectName: "answerBar"
        enabled: !screen.alertShown
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: session.chatBubbles.count > 0 ? qsTr("AI Tutor") : ""

        CloseToolbarButton {
            objectName: "closeButton"
            screen: screen
            onClicked: HapticFeedback.selection()
        }
    }

    EmptyContentView {
        objectName: "emptyView"
        anchors.top: bar.bottom
        anchors.bottom: promptBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.padding
        visible: session.chatBubbles.count === 0
        title: qsTr("AI Tutor")
        message: qsTr("Just ask, and let knowledge come alive.")
        image: "graduationcap.fill"
        imageSize: 75
    }

    ListView {
        id: conversation

        objectName: "conversation"
        enabled: !screen.alertShown

        function scrollToBottom() {
            if (conversation.count === 0)
                return;
            conversation.followsNewest = true;
            scrollAnimation.from = conversation.contentY;
            conversation.positionViewAtEnd();
            scrollAnimation.to = conversation.contentY;
            scrollAnimation.restart();
        }

        anchors.top: bar.bottom
        anchors.bottom: promptBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 8
        clip: true
        spacing: 16
        topMargin: Theme.padding
        bottomMargin: Theme.padding
        // On a wide window the bubbles keep a reading width, centred.
        leftMargin: Math.max(Theme.padding, (width - Theme.readingWidth) / 2)
        rightMargin: leftMargin
        // A vertical list keeps its content at the left margin when the margin changes.
        onLeftMarginChanged: contentX = -leftMargin
        model: session.chatBubbles
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Conversation")

        onCountChanged: scrollSoon.restart()

        // Whether the newest text is followed: until the student scrolls away from the end,
        // and again once they scroll back to it.
        property bool followsNewest: true
        onMovementEnded: followsNewest = atYEnd
        // Bubbles are measured as they are laid out: a list that follows the newest text
        // keeps its end in view (and never past it) whenever its content changes height.
        // (After the layout that changed it: the list can't be moved from inside its own.)
        function keepEndInView() {
            if (followsNewest && !moving && !scrollAnimation.running && count > 0)
                positionViewAtEnd();
        }
        onContentHeightChanged: keepEndSoon.restart()

        Timer {
            id: keepEndSoon
            interval: 0
            onTriggered: conversation.keepEndInView()
        }

        // After the new bubble is laid out.
        Timer {
            id: scrollSoon
            interval: 0
            onTriggered: conversation.scrollToBottom()
        }

        NumberAnimation {
            id: scrollAnimation

            objectName: "scrollAnimation"
            target: conversation
            property: "contentY"
            duration: 250
            easing.type: Easing.InOutQuad
            // The content may have changed height while the list scrolled.
            onFinished: if (conversation.followsNewest) conversation.positionViewAtEnd()
        }

        delegate: BubbleView {
            required property ChatBubble bubble
            required property int index

            objectName: "bubble" + index
            width: conversation.width - conversation.leftMargin - conversation.rightMargin
            // What is on screen, with a screen's height to spare on either side.
            drawnTop: conversation.contentY - y - conversation.height
            drawnBottom: conversation.contentY - y + 2 * conversation.height
            // A finished answer whose last blocks were still being added is scrolled to
            // once it is whole.
            onCatchingUpChanged: {
                if (catchingUp || !session.didFinishGeneratingBubble)
                    return;
                layOutBlocks();
                conversation.forceLayout();
                conversation.scrollToBottom();
            }
            message: bubble
            isResponse: bubble.isResponse
            canRetry: bubble.isResponse
            speechManager: speech
            onCopyRequested: session.copyToPasteboard(bubble.text)
            onShareRequested: {
                if (dialogs.item)
                    dialogs.item.shareSheet.share(BubbleMarkdown.plainText(bubble.text));
            }
            onExportRequested: contentType => session.prepareExport(bubble.text, contentType)
            onRetryRequested: session.retry(bubble, chatProvider)
            canRegenerate: bubble.isResponse && !session.isLoading
            canEdit: !bubble.isResponse && !session.isLoading
            onRegenerateRequested: session.regenerate(bubble, chatProvider)
            onEditRequested: session.editAndResend(bubble)
            accessoryHeight: followUps.visible ? followUps.height + 12 : 0

            // Quick follow-ups under the last answer once it is whole: one per tutoring
            // mode, wrapping onto more lines on a narrow window. Inside the bubble's item,
            // so Tab reaches them right after the answer.
            Flow {
                id: followUps

                objectName: index === conversation.count - 1 ? "followUps" : ""
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 8
                visible: session.followUpsShown && index === conversation.count - 1

                Repeater {
                    model: session.followUpChoices
                    delegate: ChipButton {
                        required property var modelData
                        objectName: "followUp_" + modelData.mode
                        text: modelData.title
                        onClicked: {
                            HapticFeedback.selection();
                            session.askFollowUp(modelData.mode, chatProvider);
                        }
                    }
                }
            }
        }

        footer: Item {
            width: conversation.width - conversation.leftMargin - conversation.rightMargin
            height: footerIndicator.visible ? 56 : 0

            BusyIndicator {
                id: footerIndicator

                objectName: "footerProgress"
                anchors.centerIn: parent
                width: 32
                height: 32
                visible: session.isLoading && chatProvider.hasResponse
                running: visible
                Accessible.name: qsTr("Generating a response")
            }
        }
    }

    PromptBar {
        id: promptBar

        objectName: "promptBar"
        enabled: !screen.alertShown
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.padding
        width: Math.min(parent.width - 2 * Theme.padding, Theme.readingWidth)
        // A long prompt grows the field to a third of the screen, then scrolls inside it.
        maximumFieldHeight: Math.max(44, screen.height / 3 - 71)
        vm: session
        chatProvider: chatProvider
    }

    // The prompt field lives in the bar; the alias lets the session take its focus away.
    property alias promptField: promptBar.field
    property bool modelViewPresented: false

    // The screen's dialogs and sheets, made in a piece of their own right after the screen:
    // the first frame of the answer screen does not wait for them.
    Loader {
        id: dialogs
        anchors.fill: parent
        asynchronous: true
        sourceComponent: Item {
            property alias shareSheet: shareSheet

            ShareSheet {
                id: shareSheet

                objectName: "shareSheet"
            }

            AlertDialog {
                id: recognitionAlert
                objectName: "recognitionAlert"
                title: qsTr("Error")
                message: session.scanFetchMessage
                cancelText: qsTr("Close")
                visible: session.scanFetchFailed
                onCancelled: {
                    session.scanFetchFailed = false;
                    screen.dismissRequested();
                }
            }

            AlertDialog {
                id: requestAlert
                objectName: "requestAlert"
                title: qsTr("Error")
                message: chatProvider.errorMessage
                // Without a (complete) model connection, trying again cannot help: lead to the fix.
                confirmText: chatProvider.needsModelSettings ? qsTr("Open Model Settings") : qsTr("Try Again")
                visible: chatProvider.fetchFailed
                onCancelled: chatProvider.fetchFailed = false
                onConfirmed: {
                    const needsModel = chatProvider.needsModelSettings;
                    chatProvider.fetchFailed = false;
                    if (needsModel)
                        screen.modelViewPresented = true;
                    else
                        session.tryAgain(chatProvider);
                }
            }

            Sheet {
                objectName: "modelSheet"
                presented: screen.modelViewPresented
                onDismissRequested: screen.modelViewPresented = false
                content: ModelSettingsView {}
            }

            FileDialog {
                id: importDialog
                visible: session.fileImporterPresented
                fileMode: FileDialog.OpenFile
                nameFilters: [qsTr("Documents (*.pdf *.txt *.text *.md *.markdown *.rtf *.rtfd *.html *.htm)")]
                onAccepted: session.importDocument(selectedFile)
                onRejected: session.fileImporterPresented = false
            }

            ExportSaveDialog {
                exporter: session.bubbleExport
            }
        }
    }
}
