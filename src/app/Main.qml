import QtQuick
import Owlvana

// The app's one window. Its size, position and icon are set before it is first shown
// (`WindowPlacement`): a first size from the screen, then the size the student left it at.
// Its first frame is the launch screen; the home screen is made between the frames after
// it, and takes the launch screen over (its own stays up until the camera picture comes).
// A plain window: Qt Quick Controls load with the home screen, after the first frame.
Window {
    id: window

    // The home screen is made and in the window.
    readonly property bool homeScreenReady: home.status === Loader.Ready

    title: qsTr("Owlvana")
    color: Theme.systemBackground

    Loader {
        id: home
        objectName: "homeScreenLoader"
        anchors.fill: parent
        focus: true
        asynchronous: true
        source: Qt.resolvedUrl("../intake/ScannerView.qml")
    }

    LaunchScreen {
        objectName: "windowLaunchScreen"
        anchors.fill: parent
        visible: !window.homeScreenReady
    }

    // Said once when the history cannot keep new answers.
    Loader {
        anchors.fill: parent
        active: StoreNotice.presented
        source: Qt.resolvedUrl("StoreNoticeAlert.qml")
    }
}
