import QtQuick
import Owlvana

// The home screen: the live camera picture with the crop window, the top bar (Settings,
// History), the bottom bar (Import Photo or Retake Photo, the shutter, Manual Entry or
// Reset Crop), the launch screen, and every screen presented from here.
Rectangle {
    id: screen

    readonly property ScannerVM vm: scanner

    color: Theme.cameraBackground

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Owlvana")

    ScannerVM {
        id: scanner
    }

    // A sheet has fully covered the window.
    readonly property bool covered: answerSheet.opened || composerSheet.opened
                                    || settingsSheet.opened || onboardingCover.opened
                                    || historySheet.opened || shortcutsSheet.opened

    // The first frame shows the launch screen; the camera starts right after it.
    Component.onCompleted: scanner.startAfterFirstFrame(screen.Window.window)

    // The desktop's usual keys, on the home screen (each screen handles its own Escape).
    Shortcut {
        sequences: ["Ctrl+N"]
        enabled: !scanner.anyScreenPresented && !scanner.capturedPhoto
        onActivated: scanner.manualEntryTapped()
    }
    Shortcut {
        sequences: ["Ctrl+H"]
        enabled: !scanner.anyScreenPresented && !scanner.capturedPhoto
        onActivated: scanner.historyTapped()
    }
    Shortcut {
        sequences: ["Ctrl+,"]
        enabled: !scanner.anyScreenPresented && !scanner.capturedPhoto
        onActivated: scanner.settingsTapped()
    }
    Shortcut {
        sequences: ["F1", "Ctrl+?", "Ctrl+Shift+?", "Ctrl+/"]
        enabled: !scanner.anyScreenPresented
        onActivated: scanner.showKeyboardShortcuts()
    }
    onWidthChanged: scanner.setViewfinderSize(width, height)
    onHeightChanged: scanner.setViewfinderSize(width, height)

    CameraImageItem {
        anchors.fill: parent
        // A QImage passes straight from the view model to the item; the linter has no QImage.
        image: scanner.viewfinderImage // qmllint disable type
        fit: scanner.isImportedPhoto
    }

    // Everything of the home screen a student operates. Under an open screen it is out of
    // reach for the mouse, the keyboard and assistive technology alike: disabled as soon as
    // a screen is presented, and hidden once a sheet covers the window.
    Item {
        id: homeLayer

        objectName: "homeLayer"
        anchors.fill: parent
        enabled: !scanner.anyScreenPresented && !scanner.fetchFailed
        visible: !screen.covered

        CropWindow {
            id: cropWindow
            anchors.fill: parent
            // Only once the viewfinder has been measured: never drawn at a stale place.
            visible: !scanner.isImportedPhoto && scanner.crop.placed
            crop: scanner.crop
        }

        // No camera works: the window offers the other two roads to a question, side by side
        // when they fit in it, else one above the other.
        Grid {
            id: noCameraActions
            objectName: "noCameraActions"

            visible: cropWindow.visible && scanner.cameraMissing && !scanner.capturedPhoto
            columns: importButton.implicitWidth + typeButton.implicitWidth + columnSpacing + 16
                     <= scanner.crop.focusAreaWidth ? 2 : 1
            spacing: 12
            x: scanner.crop.focusX - width / 2
            y: scanner.crop.focusY - height / 2

            CapsuleButton {
                id: importButton
                objectName: "noCameraImportButton"
                text: qsTr("Import Photo")
                symbol: "photo"
                onClicked: screen.openPhotoPicker()
            }
            CapsuleButton {
                id: typeButton
                objectName: "noCameraTypeButton"
                text: qsTr("Type a Question")
                symbol: "keyboard"
                onClicked: scanner.manualEntryTapped()
            }
        }

        // Shades behind the bars, so that their white symbols stand out over a bright page.
        Rectangle {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: screen.height * scanner.barHeightFactor + 40
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.veil(0.45) }
                GradientStop { position: 1.0; color: Theme.veil(0) }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: screen.height * scanner.barHeightFactor + 120
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.veil(0) }
                GradientStop { position: 1.0; color: Theme.veil(0.55) }
            }
        }

        // The caption above the window, on a dark capsule so that it reads over any picture.
        // While the camera is disabled it is a button to the camera settings.
        Rectangle {
            id: captionCapsule

            visible: !scanner.answerViewPresented && !scanner.isImportedPhoto && scanner.crop.placed
            width: caption.width + 28
            height: caption.height + 12
            radius: Math.min(height / 2, 16)
            x: scanner.crop.focusX - width / 2
            y: scanner.crop.focusY - scanner.crop.focusAreaHeight * 0.5 - 28 - height / 2
            color: Theme.veil(0.5)

            activeFocusOnTab: !scanner.isCameraEnabled
            Accessible.role: scanner.isCameraEnabled ? Accessible.StaticText : Accessible.Button
            Accessible.name: caption.text
            Accessible.onPressAction: if (!scanner.isCameraEnabled) scanner.openSettings()
            Keys.onPressed: event => {
                if (scanner.isCameraEnabled)
                    return;
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true;
                    scanner.openSettings();
                }
            }

            Text {
                id: caption
                objectName: "caption"

                anchors.centerIn: parent
                width: Math.min(screen.width - 60, implicitWidth)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: scanner.instructionText
                color: Theme.overlayLabel
                font.pixelSize: Theme.subheadlineSize
                font.bold: true
                Accessible.ignored: true
            }

            TapHandler {
                enabled: !scanner.isCameraEnabled
                onTapped: scanner.openSettings()
            }

            KeyboardFocusRing {
                anchors.fill: parent
                anchors.margins: -4
                radius: parent.radius + 4
                shown: captionCapsule.activeFocus
            }
        }

        // Top bar.
        Item {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: screen.height * scanner.barHeightFactor

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: Theme.padding + 40
                spacing: 50

                ScannerBarButton {
                    objectName: "settingsButton"
                    visible: !scanner.capturedPhoto
                    text: qsTr("Settings")
                    symbol: "gearshape"
                    onClicked: scanner.settingsTapped()
                }
                ScannerBarButton {
                    objectName: "historyButton"
                    visible: !scanner.capturedPhoto
                    text: qsTr("History")
                    symbol: "clock.arrow.circlepath"
                    onClicked: scanner.historyTapped()
                }
            }
        }

        // Bottom bar.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.padding + 60 - 18
            spacing: 44

            ScannerBarButton {
                objectName: "leadingBarButton"
                anchors.verticalCenter: parent.verticalCenter
                text: scanner.capturedPhoto ? qsTr("Retake Photo") : qsTr("Import Photo")
                symbol: scanner.capturedPhoto ? "xmark.circle" : "photo"
                onClicked: scanner.capturedPhoto ? scanner.retakeTapped() : screen.openPhotoPicker()
            }

            ShutterButton {
                objectName: "shutterButton"
                anchors.verticalCenter: parent.verticalCenter
                capturedPhoto: scanner.capturedPhoto
                cameraEnabled: scanner.isCameraEnabled
                // Without a camera there is nothing to take: say so rather than do nothing.
                enabled: scanner.capturedPhoto || !scanner.isCameraEnabled || !scanner.cameraMissing
                opacity: enabled ? 1.0 : 0.4
                onClicked: scanner.shutterTapped()
            }

            ScannerBarButton {
                objectName: "trailingBarButton"
                anchors.verticalCenter: parent.verticalCenter
                text: scanner.capturedPhoto ? qsTr("Reset Crop") : qsTr("Manual Entry")
                symbol: scanner.capturedPhoto ? "arrow.counterclockwise" : "keyboard"
                onClicked: scanner.capturedPhoto ? scanner.resetCropTapped() : scanner.manualEntryTapped()
            }
        }
    }

    // While no model is connected, a quiet way to connect one.
    ConnectModelBanner {
        objectName: "connectModelBanner"

        readonly property real placeAbove: Theme.padding + 104
        // Below the top bar, unless the caption above the crop window is in the way there (a
        // wide window leaves little room above it): then just below the crop window.
        readonly property bool fitsAbove: !captionCapsule.visible
                                          || placeAbove + height + 8 <= captionCapsule.y

        anchors.horizontalCenter: parent.horizontalCenter
        y: fitsAbove ? placeAbove : scanner.crop.focusY + scanner.crop.focusAreaHeight / 2 + 16
        shown: !scanner.capturedPhoto && !scanner.anyScreenPresented
    }

    LaunchScreen {
        anchors.fill: parent
        visible: scanner.launchScreenPresented
    }

    // The Import Photo dialog, made at its first use (the dialogs module is not needed for
    // the first frame) and kept, so that it opens in the folder used last.
    property bool photoPickerShown: false

    function openPhotoPicker() {
        photoPicker.active = true;
        screen.photoPickerShown = true;
    }

    Loader {
        id: photoPicker
        active: false
        source: Qt.resolvedUrl("PhotoPicker.qml")
    }
    Binding {
        target: photoPicker.item
        property: "visible"
        value: screen.photoPickerShown
        when: photoPicker.item !== null
    }
    Connections {
        target: photoPicker.item
        ignoreUnknownSignals: true
        function onPhotoChosen(file) {
            screen.photoPickerShown = false;
            scanner.importPhoto(file);
        }
        function onClosedWithoutPhoto() {
            screen.photoPickerShown = false;
        }
    }

    AlertDialog {
        title: qsTr("Error")
        message: scanner.alertMessage
        cancelText: qsTr("Close")
        visible: scanner.fetchFailed
        onCancelled: scanner.fetchFailed = false
    }

    // The sheets name their screens by file, so each screen (and the modules it imports) is
    // compiled when it is first presented, not before the home screen's first frame.
    Sheet {
        id: answerSheet
        objectName: "answerSheet"
        presented: scanner.answerViewPresented
        onDismissRequested: scanner.answerViewClosed()
        contentSource: Qt.resolvedUrl("../conversation/AnswerView.qml")
        contentProperties: ({
            manualQuestionPrompt: scanner.manualQuestionPrompt,
            photoSource: scanner,
            continuedConversationId: scanner.continuedConversationId
        })
    }

    Sheet {
        id: composerSheet
        objectName: "composerSheet"
        presented: scanner.manualQuestionViewPresented
        // The composer hands over its prompt (empty after Close) as it asks to go away.
        onDismissRequested: {
            const composer = composerSheet.contentScreen;
            // The composer's type is not compiled with this screen: read by name.
            scanner.manualQuestionPrompt = composer ? composer["vm"].manualQuestionPrompt : "";
            scanner.manualQuestionViewClosed();
        }
        contentSource: Qt.resolvedUrl("ManualQuestionView.qml")
    }

    Sheet {
        id: settingsSheet
        objectName: "settingsSheet"
        presented: scanner.settingsViewPresented
        onDismissRequested: scanner.settingsViewClosed()
        contentSource: Qt.resolvedUrl("../app/SettingsView.qml")
    }

    // The onboarding covers the whole screen until it has once been finished.
    Sheet {
        id: onboardingCover
        objectName: "onboardingCover"
        presented: scanner.onboardingViewPresented
        onDismissRequested: scanner.onboardingViewClosed()
        contentSource: Qt.resolvedUrl("../app/OnboardingView.qml")
        // Made at once: a swipe view whose pages are added between frames makes each page
        // added its current one, and the onboarding opened on its last page.
        asynchronous: false
    }

    Sheet {
        id: shortcutsSheet
        objectName: "shortcutsSheet"
        presented: scanner.keyboardShortcutsPresented
        onDismissRequested: scanner.keyboardShortcutsClosed()
        contentSource: Qt.resolvedUrl("../app/KeyboardShortcutsView.qml")
    }

    Sheet {
        id: historySheet
        objectName: "historySheet"
        presented: scanner.historyViewPresented
        onDismissRequested: scanner.historyViewClosed()
        contentSource: Qt.resolvedUrl("../history/HistoryView.qml")
    }
    Connections {
        target: historySheet.contentScreen
        ignoreUnknownSignals: true
        function onContinueRequested(conversationId) {
            scanner.continueConversation(conversationId);
        }
    }
}
