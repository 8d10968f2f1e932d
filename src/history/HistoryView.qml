import QtQuick
import QtQuick.Controls
import Owlvana

// The history sheet: every stored question, newest first, with a search field, a swipe to
// delete behind a confirmation, and its own navigation stack that pushes a record's
// conversation. The home screen closes the sheet on `dismissRequested()`. Escape is Close
// on the list (a pushed conversation handles it first and goes back); Delete on a focused
// row asks the same confirmation as its swipe action.
Rectangle {
    id: screen

    readonly property HistoryListModel vm: history
    readonly property StackView stack: stack

    signal dismissRequested
    // Continue on a pushed conversation: its presenter opens it on the answer screen.
    signal continueRequested(string conversationId)

    color: Theme.systemBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("History")

    function close() {
        HapticFeedback.selection();
        screen.dismissRequested();
    }

    Keys.onEscapePressed: screen.close()

    // Ctrl+F searches the history (back on the list first when a conversation is pushed).
    Shortcut {
        sequences: [StandardKey.Find]
        onActivated: {
            if (stack.depth > 1)
                stack.pop(null);
            search.forceActiveFocus(Qt.ShortcutFocusReason);
        }
    }

    HistoryListModel {
        id: history
    }

    StackView {
        id: stack

        anchors.fill: parent
        initialItem: listPage
    }

    Component {
        id: detailPage

        HistoryDetailView {
            onContinueRequested: conversationId => screen.continueRequested(conversationId)
        }
    }

    Item {
        id: listPage

        // The record the delete confirmation is about; the next swipe replaces it.
        // The record the confirmation is about, by its store handle (rows move when the
        // list changes under the alert).
        property var objectToDelete: null

        function confirmDelete(objectId) {
            listPage.objectToDelete = objectId;
            deleteAlert.open();
        }

        NavigationBar {
            id: bar

            objectName: "historyBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            showsSeparator: false
            title: qsTr("History")

            CloseToolbarButton {
                objectName: "closeButton"
                // The tick comes first, then the sheet closes.
                dismissesScreen: false
                onClicked: screen.close()
            }
        }

        Rectangle {
            id: drawer

            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: search.implicitHeight + 12
            color: Theme.barBackground

            SearchField {
                id: search

                objectName: "searchField"
                // The field and the rows keep to the reading width, centred on a wide window.
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                width: Math.min(parent.width, Theme.readingWidth) - 2 * Theme.padding
                placeholderText: qsTr("Search")
                // Room for the busy indicator beside the clear button.
                rightPadding: history.searching ? 60 : (text.length > 0 ? 34 : 10)
                text: history.searchText
                onTextChanged: {
                    list.animatesRemovals = false;
                    history.searchText = text;
                }
            }

            // A long search runs in the background; the rows show the previous result until
            // it is done.
            BusyIndicator {
                objectName: "searchBusyIndicator"
                anchors.right: search.right
                anchors.rightMargin: 34
                anchors.verticalCenter: search.verticalCenter
                width: 22
                height: 22
                padding: 0
                palette.dark: Theme.secondaryLabel
                running: history.searching
                visible: running
                Accessible.name: qsTr("Searching")
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1 / Screen.devicePixelRatio
                color: Theme.separator
            }
        }

        EmptyContentView {
            objectName: "noQuestionsView"
            anchors.top: drawer.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Theme.padding
            visible: history.emptyState === HistoryListModel.NoQuestions
            title: qsTr("No Q&As")
            message: qsTr("Your Q&A history will appear here.")
            image: "bubble.right.circle.fill"
            imageSize: 75
        }

        EmptyContentView {
            objectName: "noResultsView"
            anchors.top: drawer.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Theme.padding
            visible: history.emptyState === HistoryListModel.NoResults
            title: qsTr("No Results Found")
            message: qsTr("We couldn\u2019t find any Q&As matching your search.")
            image: "magnifyingglass.circle.fill"
            imageSize: 75
        }

        ListView {
            id: list

            objectName: "historyList"
            anchors.top: drawer.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: history.emptyState === HistoryListModel.None
            clip: true
            model: history
            // On a wide window the rows keep a reading width, centred.
            leftMargin: Math.max(0, (width - Theme.readingWidth) / 2)
            rightMargin: leftMargin
            // A vertical list keeps its content at the left margin when the margin changes.
            onLeftMarginChanged: contentX = -leftMargin
            boundsBehavior: Flickable.StopAtBounds
            // Rows that leave the view are kept for the rows that come into it, so a search
            // that changes the rows makes fewer of them.
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: qsTr("History")

            // Rows slide out when a record is deleted, not when a search leaves them out (the
            // list's rows follow a search by removals and insertions).
            property bool animatesRemovals: true

            remove: Transition {
                enabled: list.animatesRemovals
                ParallelAnimation {
                    NumberAnimation { property: "opacity"; to: 0; duration: 250 }
                    NumberAnimation { property: "x"; to: -list.width; duration: 250; easing.type: Easing.InOutQuad }
                }
            }
            removeDisplaced: Transition {
                enabled: list.animatesRemovals
                NumberAnimation { property: "y"; duration: 250; easing.type: Easing.InOutQuad }
            }

            delegate: SwipeDelegate {
                id: row

                required property int index
                required property string title
                required property string preview
                required property var objectId

                objectName: "historyRow" + index
                width: list.width - list.leftMargin - list.rightMargin
                padding: 0
                topPadding: 11
                bottomPadding: 11
                leftPadding: Theme.padding
                rightPadding: Theme.padding
                swipe.enabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: row.title
                Accessible.description: row.preview
                Accessible.onPressAction: row.clicked()
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()
                Keys.onDeletePressed: listPage.confirmDelete(row.objectId)
                // A kept row comes back for another record closed, without the closing slide.
                ListView.onPooled: {
                    const transition = row.swipe.transition;
                    row.swipe.transition = null;
                    row.swipe.close();
                    row.swipe.transition = transition;
                }

                onClicked: {
                    if (row.swipe.position !== 0) {
                        row.swipe.close();
                        return;
                    }
                    stack.push(detailPage, {record: history.recordAt(row.index)});
                }

                background: Rectangle {
                    color: row.pressed && row.swipe.position === 0 ? Theme.rowPressed : Theme.systemBackground
                    border.width: row.visualFocus ? 2 : 0
                    border.color: Theme.accent

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.leftMargin: Theme.padding + 20 + 12
                        height: 1 / Screen.devicePixelRatio
                        color: Theme.separator
                    }
                }

                contentItem: Row {
                    spacing: 12

                    SymbolImage {
                        name: "bubble.right"
                        size: Theme.symbolMedium
                        weight: "medium"
                        color: Theme.accent
                    }

                    Column {
                        width: parent.width - Theme.symbolMedium - 12
                        spacing: 3

                        Text {
                            objectName: "rowTitle"
                            width: parent.width
                            text: row.title
                            color: Theme.label
                            font.pixelSize: Theme.bodySize
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "rowPreview"
                            width: parent.width
                            text: row.preview
                            color: Theme.secondaryLabel
                            font.pixelSize: Theme.caption2Size
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }

                swipe.right: AccessibleButton {
                    objectName: "deleteAction"
                    height: row.height
                    width: 80
                    anchors.right: parent.right
                    text: qsTr("Delete")

                    onClicked: {
                        row.swipe.close();
                        listPage.confirmDelete(row.objectId);
                    }

                    background: Rectangle {
                        color: Theme.destructive
                    }
                    contentItem: Column {
                        spacing: 4
                        topPadding: (row.height - 44) / 2

                        SymbolImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "trash.fill"
                            size: Theme.symbolSmall
                            color: Theme.textOnAccent
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Delete")
                            color: Theme.textOnAccent
                            font.pixelSize: Theme.subheadlineSize
                        }
                    }
                }
            }
        }

        AlertDialog {
            id: deleteAlert

            objectName: "deleteAlert"
            title: qsTr("Delete Q&A?")
            message: qsTr("Are you sure you want to delete this chat?")
            cancelText: qsTr("Cancel")
            confirmText: qsTr("Delete")
            destructive: true
            onConfirmed: {
                if (listPage.objectToDelete !== null) {
                    list.animatesRemovals = true;
                    history.deleteObject(listPage.objectToDelete);
                }
            }
        }
    }
}
