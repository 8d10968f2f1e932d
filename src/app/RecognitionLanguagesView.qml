import QtQuick
import QtQuick.Controls
import Owlvana

// The Recognition Languages screen: the installed text recognition languages, each with a
// switch. Photos of questions are read in the languages that are on; the last one stays on.
Rectangle {
    id: screen

    signal dismissRequested

    property RecognitionLanguagesVM vm: RecognitionLanguagesVM {}

    color: Theme.groupedBackground
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Recognition Languages")

    Keys.onEscapePressed: screen.dismissRequested()

    NavigationBar {
        id: bar
        objectName: "recognitionLanguagesBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Recognition Languages")
        showsSeparator: list.contentY > list.originY + 1
        color: Theme.groupedBackground

        CloseToolbarButton {
            objectName: "closeButton"
        }
    }

    Flickable {
        id: list
        objectName: "recognitionLanguagesList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        // Capped at the reading width and centred on a wide window.
        Column {
            id: content
            width: Math.min(list.width, Theme.readingWidth)
            x: (list.width - width) / 2

            SettingsSectionHeader {
                text: qsTr("Languages")
            }
            Column {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset

                Repeater {
                    model: screen.vm.languages

                    SettingsSwitchRow {
                        required property var modelData
                        required property int index

                        objectName: "languageRow_" + modelData.code
                        switchName: "languageSwitch_" + modelData.code
                        text: modelData.name
                        subtitle: modelData.nativeName
                        separatorInset: Theme.padding
                        roundedTop: index === 0
                        roundedBottom: index === screen.vm.languages.length - 1
                        showsSeparator: !roundedBottom
                        enabled: modelData.canChange
                        switchedOn: modelData.on
                        onSwitchRequested: on => screen.vm.setLanguageOn(modelData.code, on)
                    }
                }
            }
            Text {
                objectName: "languagesFootnote"
                x: Theme.groupedInset + Theme.padding
                width: parent.width - 2 * x
                topPadding: 8
                wrapMode: Text.Wrap
                text: qsTr("Photos of questions are read in the languages that are on. A page plainly in another script also uses that script's languages. One language always stays on.")
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
            }
        }
    }
}
