import QtQuick
import QtQuick.Controls
import Owlvana

// The voice picker: installed voices grouped by language, searchable; choosing a row stores
// the voice; the title menu holds "Download More", "Sync Voices" and the Speed and Pitch
// pickers; the trailing button previews the current voice. Speech stops whenever the
// screen goes away.
Rectangle {
    id: screen

    signal dismissRequested

    readonly property alias vm: voices
    property alias listView: list
    // Voices come from the desktop's speech dispatcher or from flite, both installed as
    // system packages: say where more come from here, not a phone's settings.
    readonly property string downloadInstructionsText: qsTr("To add voices, install more speech voices with your system's package manager (for example espeak-ng or festival voices for the speech dispatcher), then choose Sync Voices.")

    color: Theme.groupedBackground

    VoicesVM {
        id: voices
    }

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Voices")

    Keys.onEscapePressed: screen.close()

    function close() {
        voices.disappear();
        screen.dismissRequested();
    }

    function scrollToCurrentVoice() {
        const row = voices.rowOfVoice(voices.currentVoiceIdentifier);
        if (row >= 0)
            list.positionViewAtIndex(row, ListView.Center);
    }

    Component.onCompleted: {
        voices.appear();
        centreTimer.start();
    }
    Component.onDestruction: voices.disappear()
    onVisibleChanged: {
        if (!visible)
            voices.disappear();
    }

    // The list appears, then 0.1 s later the current voice's row is centred.
    Timer {
        id: centreTimer
        interval: 100
        onTriggered: screen.scrollToCurrentVoice()
    }

    Connections {
        target: voices
        function onScrollToInstructionsRequested() {
            instructionsScroll.to = list.originY;
            instructionsScroll.restart();
        }
    }

    NumberAnimation {
        id: instructionsScroll
        target: list
        property: "contentY"
        duration: 350
        easing.type: Easing.InOutQuad
    }

    NavigationBar {
        id: bar
        objectName: "voicesBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Voices")
        hasTitleMenu: true
        showsSeparator: false
        color: Theme.groupedBackground
        onTitleClicked: titleMenu.popup(bar.titleItem, (bar.titleItem.width - titleMenu.width) / 2, bar.titleItem.height)

        CloseToolbarButton {
            objectName: "closeButton"
            dismissesScreen: false
            onClicked: screen.close()
        }
        trailingItems: AppToolbarButton {
            objectName: "previewButton"
            text: voices.isSpeaking ? qsTr("Stop Preview") : qsTr("Preview Voice")
            symbol: voices.isSpeaking ? "stop.fill" : "play.fill"
            color: Theme.accent
            onClicked: voices.togglePreview()
        }
    }

    SearchField {
        id: search
        objectName: "searchField"
        // The field and the list keep to the reading width, centred on a wide window.
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Theme.readingWidth) - 2 * Theme.groupedInset
        anchors.top: bar.bottom
        placeholderText: qsTr("Search")
        text: voices.searchText
        onTextChanged: voices.searchText = text
    }

    ListView {
        id: list
        objectName: "voiceList"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Theme.readingWidth)
        anchors.top: search.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        clip: true
        visible: !voices.showsEmptyState
        model: voices.rows
        boundsBehavior: Flickable.DragOverBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        header: Item {
            width: list.width
            height: instructions.height + 12

            AbstractButtonRow {
                id: instructions
                objectName: "instructionsRow"
                x: Theme.groupedInset
                y: 12
                width: parent.width - 2 * Theme.groupedInset
                height: instructionsText.implicitHeight + 24
                text: qsTr("Download More Voices")
                onClicked: voices.openSpeechSettings()

                Column {
                    id: instructionsText
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: Theme.padding
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Text {
                        width: parent.width
                        text: qsTr("Download More Voices")
                        color: Theme.label
                        font.pixelSize: Theme.bodySize
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        text: screen.downloadInstructionsText
                        color: Theme.secondaryLabel
                        font.pixelSize: Theme.subheadlineSize
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }

        section.property: "sectionTitle"
        section.criteria: ViewSection.FullString
        section.delegate: Item {
            id: sectionHeader
            required property string section
            width: list.width
            height: 46

            Text {
                anchors.left: parent.left
                anchors.leftMargin: Theme.groupedInset + Theme.padding
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 7
                text: sectionHeader.section
                color: Theme.secondaryLabel
                font.pixelSize: Theme.subheadlineSize
                font.bold: true
                elide: Text.ElideRight
            }
        }

        delegate: VoiceCell {
            required property string identifier
            required property string name
            required property bool firstInSection
            required property bool lastInSection
            objectName: "voice:" + identifier
            x: Theme.groupedInset
            width: list.width - 2 * Theme.groupedInset
            voiceName: name
            isCurrent: identifier === voices.currentVoiceIdentifier
            roundedTop: firstInSection
            roundedBottom: lastInSection
            showsSeparator: !lastInSection
            onClicked: voices.selectVoice(identifier)
        }

        footer: Item {
            width: list.width
            height: 32
        }
    }

    // A search that matches no voice.
    Column {
        objectName: "emptyState"
        anchors.centerIn: list
        width: parent.width - 4 * Theme.padding
        spacing: 4
        visible: voices.showsEmptyState

        Accessible.role: Accessible.StaticText
        Accessible.name: emptyTitle.text

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "magnifyingglass"
            size: 50
            color: Theme.secondaryLabel
        }
        Item {
            width: 1
            height: 10
        }
        Text {
            id: emptyTitle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No Voices Found")
            color: Theme.label
            font.pixelSize: Theme.title3Size
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: screen.downloadInstructionsText
            color: Theme.secondaryLabel
            font.pixelSize: Theme.bodySize
        }
    }

    AppMenu {
        id: titleMenu
        objectName: "titleMenu"

        SymbolMenuItem {
            objectName: "downloadMoreItem"
            text: qsTr("Download More")
            symbol: "icloud.and.arrow.down"
            onTriggered: voices.downloadMore()
        }
        SymbolMenuItem {
            objectName: "syncVoicesItem"
            text: qsTr("Sync Voices")
            symbol: "arrow.trianglehead.2.clockwise.rotate.90"
            onTriggered: voices.syncVoices()
        }
        MenuSeparator {
            topPadding: 0
            bottomPadding: 0
            contentItem: Rectangle {
                implicitHeight: 8
                color: Theme.menuGroupSeparator
            }
        }
        AppMenu {
            id: speedMenu
            title: qsTr("Speed")
            symbol: "speedometer"

            SymbolMenuItem {
                text: qsTr("Slow")
                selectable: true
                selected: voices.speedIndex === 0
                onTriggered: voices.setSpeedIndex(0)
            }
            SymbolMenuItem {
                text: qsTr("Default")
                selectable: true
                selected: voices.speedIndex === 1
                onTriggered: voices.setSpeedIndex(1)
            }
            SymbolMenuItem {
                text: qsTr("Fast")
                selectable: true
                selected: voices.speedIndex === 2
                onTriggered: voices.setSpeedIndex(2)
            }
        }
        AppMenu {
            id: pitchMenu
            title: qsTr("Pitch")
            symbol: "tuningfork"

            SymbolMenuItem {
                text: qsTr("Low")
                selectable: true
                selected: voices.pitchIndex === 0
                onTriggered: voices.setPitchIndex(0)
            }
            SymbolMenuItem {
                text: qsTr("Default")
                selectable: true
                selected: voices.pitchIndex === 1
                onTriggered: voices.setPitchIndex(1)
            }
            SymbolMenuItem {
                text: qsTr("High")
                selectable: true
                selected: voices.pitchIndex === 2
                onTriggered: voices.setPitchIndex(2)
            }
        }
    }
}
