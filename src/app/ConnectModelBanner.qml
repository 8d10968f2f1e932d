import QtQuick
import QtQuick.Controls
import Owlvana

// The home screen's quiet note that no model is connected (shown once the onboarding is
// done): a capsule with "Connect a Model", which opens the Model settings over the window.
Rectangle {
    id: banner

    property ModelStatus status: ModelStatus {}
    property bool modelViewPresented: false
    // Whether the home screen has room for it now (no photo under review, no onboarding).
    property bool shown: true

    visible: banner.shown && banner.status.offersBanner
    width: Math.min(parent ? parent.width - 2 * Theme.padding : 360, row.implicitWidth + 24)
    height: row.implicitHeight + 12
    radius: height / 2
    color: Theme.veil(0.6)

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("No model connected")

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("No model connected")
            color: Theme.overlayLabel
            font.pixelSize: Theme.subheadlineSize
            Accessible.ignored: true
        }
        AccessibleButton {
            id: connectButton
            objectName: "connectModelButton"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Connect a Model")
            implicitHeight: 32
            topPadding: 6
            bottomPadding: 6
            leftPadding: 12
            rightPadding: 12
            onClicked: banner.modelViewPresented = true

            contentItem: Text {
                text: connectButton.text
                color: Theme.textOnAccent
                font.pixelSize: Theme.subheadlineSize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.accent
                opacity: connectButton.down ? 0.8 : 1.0

                FocusRing {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: height / 2
                    shown: connectButton.visualFocus
                }
            }
        }
    }

    Sheet {
        objectName: "modelSheet"
        parent: Overlay.overlay
        presented: banner.modelViewPresented
        onDismissRequested: banner.modelViewPresented = false
        content: ModelSettingsView {}
    }
}
