import QtQuick
import QtQuick.Controls
import Owlvana

// The five-page introduction, shown full screen over the home screen. It pages with the
// call-to-action button or by swiping; the last page's button asks for camera access and
// finishes. There is no other way out: the presenter closes it on `dismissRequested`.
// Whatever closes it, it counts as presented from then on.
Rectangle {
    id: screen

    signal dismissRequested

    readonly property alias vm: onboarding

    Accessible.role: Accessible.Pane
    // Named after the page on show.
    Accessible.name: (pager.currentItem as OnboardSingleView)?.title ?? ""

    color: Theme.systemBackground

    OnboardingVM {
        id: onboarding
        onDismissRequested: screen.dismissRequested()
    }
    ModelStatus {
        id: modelStatus
    }
    // Whether the last page offers to connect a model: only while none is connected.
    readonly property bool offersModel: onboarding.onLastPage && modelStatus.shouldOffer
    property bool modelViewPresented: false

    onVisibleChanged: {
        if (!visible)
            onboarding.disappeared();
    }
    Component.onDestruction: onboarding.disappeared()

    SwipeView {
        id: pager
        objectName: "pager"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: actionArea.top
        anchors.bottomMargin: 30
        currentIndex: onboarding.selection
        onCurrentIndexChanged: onboarding.selection = currentIndex
        clip: true

        Repeater {
            model: onboarding.pages

            OnboardSingleView {
                required property var modelData
                title: modelData.title
                subtitle: modelData.subtitle
                image: modelData.image
                isAppIcon: modelData.isAppIcon
            }
        }
    }

    // The page indicator, always on its capsule.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: pager.bottom
        anchors.bottomMargin: 4
        width: indicator.implicitWidth + 12
        height: 26
        radius: height / 2
        color: Theme.pageIndicatorBackground

        PageIndicator {
            id: indicator
            objectName: "pageIndicator"
            anchors.centerIn: parent
            count: onboarding.pages.length
            currentIndex: onboarding.selection
            interactive: true
            onCurrentIndexChanged: onboarding.selection = currentIndex
            spacing: 9
            Accessible.name: qsTr("Page %1 of %2").arg(onboarding.selection + 1).arg(count)

            delegate: Rectangle {
                required property int index
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: Theme.pageIndicatorDot
                opacity: index === indicator.currentIndex ? 1.0 : 0.5
            }
        }
    }

    Item {
        id: actionArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: callToAction.height + 2 * Theme.padding + 16
                + (screen.offersModel ? connectModel.height + 8 : 0)

        AccessibleButton {
            id: callToAction
            objectName: "callToAction"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: Theme.padding
            width: Math.min(400, parent.width - 2 * Theme.padding)
            height: 70
            padding: 6
            horizontalPadding: 8
            text: onboarding.buttonTitle
            focus: true
            onClicked: onboarding.callToAction()

            contentItem: Text {
                text: callToAction.text
                color: Theme.textOnAccent
                font.pixelSize: Theme.title3Size
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.accent
                opacity: callToAction.down ? 0.8 : 1.0

                FocusRing {
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: height / 2
                    shown: callToAction.visualFocus
                }
            }
        }

        // Without a model nothing can answer: the last page says so and leads to one.
        AccessibleButton {
            id: connectModel
            objectName: "connectModelButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: callToAction.bottom
            anchors.topMargin: 8
            visible: screen.offersModel
            height: 44
            padding: 6
            horizontalPadding: 8
            text: qsTr("Connect a Model")
            Accessible.description: qsTr("No model is connected yet, so questions cannot be answered.")
            onClicked: screen.modelViewPresented = true

            contentItem: Text {
                text: connectModel.text
                color: Theme.accent
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: "transparent"

                FocusRing {
                    anchors.fill: parent
                    radius: 8
                    shown: connectModel.visualFocus
                }
            }
        }
    }

    Sheet {
        id: modelSheet
        objectName: "modelSheet"
        presented: screen.modelViewPresented
        onDismissRequested: screen.modelViewPresented = false
        content: ModelSettingsView {}
    }
}
