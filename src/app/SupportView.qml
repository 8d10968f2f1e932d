import QtQuick
import QtQuick.Controls
import Owlvana

// The support screen: "Ask a Question", "Report a Bug" and "Request a Feature", each
// opening the feedback mail with its subject; disabled when no mail can be sent.
Rectangle {
    id: screen

    signal dismissRequested

    readonly property alias vm: support

    color: Theme.groupedBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Support")

    Keys.onEscapePressed: screen.dismissRequested()

    SupportVM {
        id: support
    }

    NavigationBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Support")
        color: Theme.groupedBackground
        showsSeparator: false

        CloseToolbarButton {
            objectName: "closeButton"
        }
    }

    Flickable {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        // Capped at the reading width and centred on a wide window.
        Column {
            id: content
            width: Math.min(parent.width - 2 * Theme.padding, Theme.readingWidth)
            x: (parent.width - width) / 2
            spacing: 12

            Text {
                width: parent.width
                topPadding: 16
                text: qsTr("General")
                color: Theme.label
                font.pixelSize: Theme.bodySize
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SupportCell {
                objectName: "askQuestion"
                width: parent.width
                title: qsTr("Ask a Question")
                image: "questionmark.bubble"
                enabled: support.canSendMail
                onClicked: support.write(SupportVM.Question)
            }
            SupportCell {
                objectName: "reportBug"
                width: parent.width
                title: qsTr("Report a Bug")
                image: "ladybug"
                enabled: support.canSendMail
                onClicked: support.write(SupportVM.BugReport)
            }
            SupportCell {
                objectName: "requestFeature"
                width: parent.width
                title: qsTr("Request a Feature")
                image: "lightbulb"
                enabled: support.canSendMail
                onClicked: support.write(SupportVM.FeatureRequest)
            }
            // Greyed buttons say why.
            Text {
                objectName: "unavailableReason"
                width: parent.width
                leftPadding: Theme.padding
                rightPadding: Theme.padding
                visible: !support.canSendMail && text.length > 0
                text: support.unavailableReason
                wrapMode: Text.Wrap
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
            }
        }
    }
}
