import QtQuick
import QtQuick.Controls
import Owlvana

// The settings screen: age level, haptics and voices; support, review, sharing and the
// policies; the state of the cloud sync; and the about block. It opens the voice picker,
// the support screen and the cloud account as sheets, and asks its presenter to close it
// with `dismissRequested`. No row plays a haptic. Escape is Close; while one of its sheets
// shows, the screen underneath takes no keyboard focus.
Rectangle {
    id: screen

    signal dismissRequested

    readonly property alias vm: settings
    // The screens its sheets show.
    property url voicesViewUrl: "qrc:/Owlvana/output/VoicesView.qml"
    property url recognitionLanguagesViewUrl: "qrc:/Owlvana/app/RecognitionLanguagesView.qml"
    property url supportViewUrl: "qrc:/Owlvana/app/SupportView.qml"
    property url cloudAccountViewUrl: "qrc:/Owlvana/history/CloudAccountSheet.qml"
    property url modelViewUrl: "qrc:/Owlvana/app/ModelSettingsView.qml"

    color: Theme.groupedBackground

    readonly property bool sheetPresented: settings.voicesViewPresented
                                           || settings.recognitionLanguagesViewPresented
                                           || settings.supportViewPresented
                                           || settings.cloudAccountViewPresented
                                           || settings.modelViewPresented

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Settings")

    Keys.onEscapePressed: screen.dismissRequested()

    SettingsVM {
        id: settings
    }
    ModelStatus {
        id: modelStatus
    }

    NavigationBar {
        id: bar
        objectName: "settingsBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Settings")
        showsSeparator: list.contentY > list.originY + 1
        color: Theme.groupedBackground
        enabled: !screen.sheetPresented

        CloseToolbarButton {
            objectName: "closeButton"
        }
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        enabled: !screen.sheetPresented

        // Capped at the reading width and centred on a wide window.
        Column {
            id: content
            width: Math.min(list.width, Theme.readingWidth)
            x: (list.width - width) / 2

            // Model: how questions reach a language model.
            SettingsSectionHeader {
                text: qsTr("Model")
            }
            SettingsRow {
                objectName: "modelRow"
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                text: qsTr("Model")
                subtitle: qsTr(modelStatus.statusText)
                image: "brain"
                Accessible.description: subtitle
                onClicked: settings.modelViewPresented = true
            }

            // General
            SettingsSectionHeader {
                text: qsTr("General")
            }
            Column {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset

                SettingsRow {
                    id: ageRow
                    objectName: "ageLevelRow"
                    text: qsTr("Age Level")
                    image: "person"
                    showChevron: false
                    roundedBottom: false
                    showsSeparator: true
                    Accessible.role: Accessible.ComboBox
                    Accessible.description: settings.selectedAgeLevel
                    onClicked: ageMenu.popup(ageRow, ageRow.width - ageMenu.width, ageRow.height)

                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.padding
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Text {
                            objectName: "ageLevelValue"
                            anchors.verticalCenter: parent.verticalCenter
                            text: settings.selectedAgeLevel
                            color: Theme.secondaryLabel
                            font.pixelSize: Theme.bodySize
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.up.chevron.down"
                            size: 15
                            weight: "medium"
                            color: Theme.secondaryLabel
                        }
                    }

                    AppMenu {
                        id: ageMenu
                        objectName: "ageLevelMenu"
                        implicitWidth: 180

                        Instantiator {
                            model: settings.ageLevels
                            delegate: SymbolMenuItem {
                                required property string modelData
                                objectName: "ageLevel_" + modelData
                                text: modelData
                                selectable: true
                                selected: settings.selectedAgeLevel === modelData
                                onTriggered: settings.selectedAgeLevel = modelData
                            }
                            onObjectAdded: (index, object) => ageMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => ageMenu.removeItem(object)
                        }
                    }
                }
                SettingsSwitchRow {
                    id: hapticsRow
                    objectName: "hapticsRow"
                    switchName: "hapticsSwitch"
                    // Only where a haptic device exists: a switch without one does nothing.
                    visible: settings.hasHapticDevice
                    text: qsTr("Haptics")
                    image: "waveform"
                    roundedTop: false
                    roundedBottom: false
                    showsSeparator: true
                    switchedOn: settings.hapticsEnabled
                    onSwitchRequested: on => settings.hapticsEnabled = on
                }
                SettingsRow {
                    objectName: "voicesRow"
                    text: qsTr("Voices")
                    image: "rectangle.3.group.bubble.left"
                    roundedTop: false
                    roundedBottom: !recognitionLanguagesRow.visible
                    showsSeparator: recognitionLanguagesRow.visible
                    onClicked: settings.voicesViewPresented = true
                }
                SettingsRow {
                    id: recognitionLanguagesRow
                    objectName: "recognitionLanguagesRow"
                    text: qsTr("Recognition Languages")
                    subtitle: recognitionLanguages.summary
                    image: "doc.viewfinder.fill"
                    roundedTop: false
                    visible: recognitionLanguages.available
                    Accessible.description: subtitle
                    onClicked: settings.recognitionLanguagesViewPresented = true

                    RecognitionLanguagesVM {
                        id: recognitionLanguages
                    }
                }
            }

            // Tutoring: choices the student turns on; all are off at first.
            SettingsSectionHeader {
                text: qsTr("Tutoring")
            }
            Column {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset

                SettingsSwitchRow {
                    objectName: "rememberConversationRow"
                    switchName: "rememberConversationSwitch"
                    text: qsTr("Remember the Conversation")
                    image: "message"
                    roundedBottom: false
                    showsSeparator: true
                    switchedOn: settings.rememberConversation
                    onSwitchRequested: on => settings.rememberConversation = on
                }
                SettingsSwitchRow {
                    objectName: "explainForAgeLevelRow"
                    switchName: "explainForAgeLevelSwitch"
                    text: qsTr("Explain for My Age Level")
                    image: "graduationcap.fill"
                    roundedTop: false
                    roundedBottom: false
                    showsSeparator: true
                    switchedOn: settings.explainForAgeLevel
                    onSwitchRequested: on => settings.explainForAgeLevel = on
                }
                // For models that can see: the photo goes along with its recognised text.
                SettingsSwitchRow {
                    objectName: "sendPhotoWithQuestionRow"
                    switchName: "sendPhotoWithQuestionSwitch"
                    text: qsTr("Send the Photo With the Question")
                    image: "camera"
                    roundedTop: false
                    switchedOn: settings.sendPhotoWithQuestion
                    onSwitchRequested: on => settings.sendPhotoWithQuestion = on
                }
            }

            // Support
            SettingsSectionHeader {
                text: qsTr("Support")
                plain: true
            }
            Column {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset

                SettingsRow {
                    objectName: "contactUsRow"
                    text: qsTr("Contact Us")
                    image: "message"
                    roundedBottom: false
                    showsSeparator: true
                    onClicked: settings.supportViewPresented = true
                }
                SettingsRow {
                    objectName: "reviewRow"
                    text: qsTr("Review")
                    image: "heart"
                    enabled: settings.canReview
                    roundedTop: false
                    roundedBottom: false
                    showsSeparator: true
                    onClicked: settings.openReview()
                }
                SettingsRow {
                    id: shareRow
                    objectName: "shareRow"
                    text: qsTr("Share Owlvana")
                    image: "square.and.arrow.up"
                    enabled: settings.canShare
                    roundedTop: false
                    roundedBottom: false
                    showsSeparator: true
                    onClicked: shareMenu.popup(shareRow, shareRow.width - shareMenu.width, shareRow.height)

                    AppMenu {
                        id: shareMenu
                        objectName: "shareMenu"

                        SymbolMenuItem {
                            objectName: "copyLinkItem"
                            text: qsTr("Copy Link")
                            symbol: "link"
                            onTriggered: settings.copyShareLink()
                        }
                        SymbolMenuItem {
                            objectName: "mailLinkItem"
                            text: qsTr("Mail")
                            symbol: "message"
                            onTriggered: settings.mailShareLink()
                        }
                    }
                }
                SettingsRow {
                    objectName: "privacyPolicyRow"
                    text: qsTr("Privacy Policy")
                    image: "lock.shield"
                    enabled: settings.canOpenPrivacyPolicy
                    roundedTop: false
                    roundedBottom: false
                    showsSeparator: true
                    onClicked: settings.openPrivacyPolicy()
                }
                SettingsRow {
                    objectName: "termsOfUseRow"
                    text: qsTr("Terms of Use")
                    image: "checkmark.shield"
                    enabled: settings.canOpenTermsOfUse
                    roundedTop: false
                    onClicked: settings.openTermsOfUse()
                }
                // Greyed rows say why.
                Text {
                    objectName: "supportFootnote"
                    width: parent.width
                    leftPadding: Theme.padding
                    rightPadding: Theme.padding
                    topPadding: 6
                    visible: !settings.canReview || !settings.canShare
                             || !settings.canOpenPrivacyPolicy || !settings.canOpenTermsOfUse
                    text: qsTr("Greyed-out rows have no web address set up for this installation.")
                    wrapMode: Text.Wrap
                    color: Theme.secondaryLabel
                    font.pixelSize: Theme.footnoteSize
                }
            }

            // The history's mirror in the student's cloud account.
            SettingsSectionHeader {
                text: qsTr("Cloud Sync")
            }
            AbstractButtonRow {
                id: cloudRow
                objectName: "cloudSyncRow"
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                implicitHeight: Math.max(Theme.rowHeight + 8, cloudCell.implicitHeight)
                text: cloudCell.title
                Accessible.name: cloudCell.Accessible.name
                onClicked: settings.cloudAccountViewPresented = true

                CloudSyncCell {
                    id: cloudCell
                    objectName: "cloudSyncCell"
                    anchors.fill: parent
                    anchors.leftMargin: Theme.padding
                    anchors.rightMargin: Theme.padding
                    vm: settings
                }
            }

            // About
            Item {
                width: parent.width
                height: 24
            }
            AboutCellView {
                objectName: "aboutCell"
                width: parent.width
                versionText: settings.versionText
            }
        }
    }

    SettingsSheet {
        objectName: "voicesSheet"
        presented: settings.voicesViewPresented
        source: screen.voicesViewUrl
        onDismissed: settings.voicesViewPresented = false
    }
    SettingsSheet {
        objectName: "recognitionLanguagesSheet"
        presented: settings.recognitionLanguagesViewPresented
        source: screen.recognitionLanguagesViewUrl
        onDismissed: settings.recognitionLanguagesViewPresented = false
    }
    SettingsSheet {
        objectName: "supportSheet"
        presented: settings.supportViewPresented
        source: screen.supportViewUrl
        onDismissed: settings.supportViewPresented = false
    }
    SettingsSheet {
        objectName: "modelSheet"
        presented: settings.modelViewPresented
        source: screen.modelViewUrl
        onDismissed: settings.modelViewPresented = false
    }
    SettingsSheet {
        objectName: "cloudAccountSheet"
        presented: settings.cloudAccountViewPresented
        source: screen.cloudAccountViewUrl
        onDismissed: settings.cloudAccountViewPresented = false
    }
}
