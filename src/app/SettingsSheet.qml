import QtQuick
import Owlvana

// A sheet presented over the settings screen: it slides up over a dimmed screen while
// `presented` is true and loads the screen at `source` for as long as it shows. The
// screen asks to go away with its `dismissRequested` signal; the sheet then emits
// `dismissed()`, and the presenter sets its flag back to false. The loaded screen gets the
// keyboard focus, which goes back where it was when the sheet closes.
Item {
    id: sheet

    property bool presented: false
    property url source
    readonly property Item screen: loader.item as Item

    signal dismissed

    // The item that had the keyboard focus when the sheet was presented.
    property Item previousFocus: null

    onPresentedChanged: {
        if (sheet.presented) {
            sheet.previousFocus = sheet.Window.activeFocusItem;
        } else {
            restoreTimer.restart();
        }
    }

    function restoreFocus() {
        if (sheet.previousFocus && sheet.previousFocus.enabled && sheet.previousFocus.visible)
            sheet.previousFocus.forceActiveFocus();
        sheet.previousFocus = null;
    }

    Timer {
        id: restoreTimer
        interval: 0
        onTriggered: sheet.restoreFocus()
    }
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: sheet.focusScreen()
    }

    function focusScreen() {
        const screen = loader.item;
        if (!screen)
            return;
        for (let item = sheet.Window.activeFocusItem; item; item = item.parent) {
            if (item === screen)
                return;
        }
        screen.forceActiveFocus();
    }

    anchors.fill: parent
    visible: sheet.presented || slide.running
    z: 10

    Rectangle {
        anchors.fill: parent
        color: Theme.sheetDimming
        opacity: sheet.presented ? 0.3 : 0.0

        Behavior on opacity {
            NumberAnimation {
                duration: 250
            }
        }
        MouseArea {
            anchors.fill: parent
        }
    }

    Rectangle {
        id: panel
        objectName: "sheetPanel"
        width: parent.width
        height: parent.height - 12
        // Only presenting and dismissing slide the panel: a resized window moves it at once
        // (a slide then would show the closed sheet and catch clicks meant for the screen).
        property real shown: sheet.presented ? 1 : 0
        y: 12 + (1 - shown) * (sheet.height - 12)
        radius: Theme.cornerRadius
        color: Theme.groupedBackground
        clip: true

        Behavior on shown {
            NumberAnimation {
                id: slide
                duration: 250
                easing.type: Easing.OutCubic
            }
        }

        Loader {
            id: loader
            anchors.fill: parent
            active: sheet.presented || slide.running
            source: active ? sheet.source : ""
            onLoaded: focusTimer.restart()
            onStatusChanged: {
                if (status === Loader.Error) {
                    console.warn("Sheet could not be loaded:", sheet.source);
                    sheet.dismissed();
                }
            }
        }
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onDismissRequested() {
            sheet.dismissed();
        }
    }
}
