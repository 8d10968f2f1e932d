import QtQuick
import QtQuick.Controls
import Owlvana

// A screen presented over the whole window, sliding up from the bottom. Its content is
// created when it is presented and destroyed when it has gone, so a closed screen keeps
// nothing. The content asks to close by emitting `dismissRequested()`; the presenter
// decides and clears `presented`. The sheet takes the keyboard focus while it shows and
// hands it to its screen, so Tab stays inside and Escape reaches the screen's handler.
Popup {
    id: sheet

    property bool presented: false
    property Component content
    // Or the screen's file: a screen named as a type is compiled with the screen that names
    // it, before that one's first frame; one named by its file only when first presented.
    property string contentSource
    // The initial properties of a screen named by its file, read as it is made.
    property var contentProperties: ({})
    // Whether the screen is made a piece at a time between frames while the sheet slides in.
    property bool asynchronous: true
    readonly property alias contentScreen: loader.item

    signal dismissRequested

    width: parent ? parent.width : 390
    height: parent ? parent.height : 844
    padding: 0
    modal: true
    dim: false
    closePolicy: Popup.NoAutoClose
    visible: presented
    focus: true

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.height
            to: 0
            duration: 280
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"
            from: 0
            to: sheet.height
            duration: 220
            easing.type: Easing.InCubic
        }
    }

    onVisibleChanged: loadScreenFromSource()
    Component.onCompleted: loadScreenFromSource()

    function loadScreenFromSource() {
        if (sheet.contentSource === "")
            return;
        if (sheet.visible && !loader.item)
            loader.setSource(sheet.contentSource, sheet.contentProperties);
        else if (!sheet.visible)
            loader.source = "";
    }

    background: Rectangle {
        color: Theme.systemBackground
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: sheet.visible || sheet.contentSource !== ""
        // Made a piece at a time between frames while the sheet slides in: a whole screen
        // made at once holds the window for several frames.
        asynchronous: sheet.asynchronous
        focus: true
        sourceComponent: sheet.content
        // The screen gets the focus unless one of its items (a field it focuses on opening)
        // already has it.
        onLoaded: focusTimer.restart()
    }

    Timer {
        id: focusTimer
        interval: 0
        onTriggered: sheet.focusScreen()
    }

    function focusScreen() {
        const screen = loader.item;
        if (!screen || !sheet.visible)
            return;
        for (let item = loader.Window.activeFocusItem; item; item = item.parent) {
            if (item === screen)
                return;
        }
        screen.forceActiveFocus();
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onDismissRequested() {
            sheet.dismissRequested();
        }
    }
}
