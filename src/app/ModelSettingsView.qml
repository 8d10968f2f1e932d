import QtQuick
import QtQuick.Controls
import Owlvana

// The Model settings screen: how questions reach a model. The relay (address and partial
// key) or an OpenAI-compatible server (address, optional API key, model name, interface
// with Detect); Test Connection tries the form as it stands and says what came of it.
// Closing keeps what was typed; keys go to the keyring and never come back into a field.
Rectangle {
    id: screen

    signal dismissRequested

    property ModelSettingsVM vm: ModelSettingsVM {}
    readonly property bool isServer: vm.connectionKind === ModelSettingsVM.Server

    function close() {
        screen.vm.closing();
        screen.dismissRequested();
    }

    color: Theme.groupedBackground
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Model")

    Keys.onEscapePressed: screen.close()

    NavigationBar {
        id: bar
        objectName: "modelBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: qsTr("Model")
        showsSeparator: list.contentY > list.originY + 1
        color: Theme.groupedBackground

        CloseToolbarButton {
            objectName: "closeButton"
            dismissesScreen: false
            onClicked: screen.close()
        }
    }

    Flickable {
        id: list
        objectName: "modelSettingsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds

        // Capped at the reading width and centred on a wide window.
        Column {
            id: content
            width: Math.min(list.width, Theme.readingWidth)
            x: (list.width - width) / 2
            spacing: 0

            // Where things stand now.
            SettingsSectionHeader {
                text: qsTr("Status")
            }
            Rectangle {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                height: Math.max(Theme.rowHeight + 8, statusCell.implicitHeight)
                radius: Theme.cornerRadius
                color: Theme.secondaryGroupedBackground

                SettingCell {
                    id: statusCell
                    objectName: "statusCell"
                    anchors.fill: parent
                    anchors.leftMargin: Theme.padding
                    anchors.rightMargin: Theme.padding
                    title: qsTr(screen.vm.statusText)
                    image: screen.vm.connected ? "checkmark.circle" : "xmark.circle"
                }
            }

            // The kind of connection.
            SettingsSectionHeader {
                text: qsTr("Connection")
            }
            Column {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset

                ChoiceRow {
                    objectName: "relayChoice"
                    text: qsTr("Relay")
                    subtitle: qsTr("The normal way: your school's or provider's relay")
                    chosen: !screen.isServer
                    roundedBottom: false
                    showsSeparator: true
                    onClicked: screen.vm.connectionKind = ModelSettingsVM.Relay
                }
                ChoiceRow {
                    objectName: "serverChoice"
                    text: qsTr("OpenAI-Compatible Server")
                    subtitle: qsTr("Your own server: llama.cpp, Ollama, vLLM or a provider")
                    chosen: screen.isServer
                    roundedTop: false
                    onClicked: screen.vm.connectionKind = ModelSettingsVM.Server
                }
            }

            // The relay's address and partial key.
            SettingsSectionHeader {
                visible: !screen.isServer
                text: qsTr("Relay")
            }
            Column {
                visible: !screen.isServer
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                spacing: 8

                FieldLabel {
                    text: qsTr("Relay Address")
                }
                FormField {
                    objectName: "relayAddressField"
                    accessibleName: qsTr("Relay Address")
                    text: screen.vm.relayAddress
                    placeholderText: screen.vm.relayAddressPlaceholder
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    onTextEdited: screen.vm.relayAddress = text
                }
                FieldLabel {
                    text: qsTr("Partial Key")
                }
                FormField {
                    objectName: "relayKeyField"
                    accessibleName: qsTr("Partial Key")
                    text: screen.vm.relayKey
                    secret: true
                    placeholderText: qsTr(screen.vm.relayKeyPlaceholder)
                    onTextEdited: screen.vm.relayKey = text
                }
            }

            // The server's address, key, model and interface.
            SettingsSectionHeader {
                visible: screen.isServer
                text: qsTr("Server")
            }
            Column {
                visible: screen.isServer
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                spacing: 8

                FieldLabel {
                    text: qsTr("Server Address")
                }
                FormField {
                    objectName: "serverAddressField"
                    accessibleName: qsTr("Server Address")
                    text: screen.vm.serverAddress
                    placeholderText: "http://localhost:8080/v1"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    onTextEdited: screen.vm.serverAddress = text
                }
                FieldLabel {
                    text: qsTr("API Key")
                }
                FormField {
                    objectName: "apiKeyField"
                    accessibleName: qsTr("API Key")
                    text: screen.vm.apiKey
                    secret: true
                    placeholderText: qsTr(screen.vm.apiKeyPlaceholder)
                    onTextEdited: screen.vm.apiKey = text
                }
                FieldLabel {
                    text: qsTr("Model Name")
                }
                FormField {
                    objectName: "modelNameField"
                    accessibleName: qsTr("Model Name")
                    text: screen.vm.modelName
                    placeholderText: screen.vm.modelNamePlaceholder
                    inputMethodHints: Qt.ImhNoAutoUppercase
                    onTextEdited: screen.vm.modelName = text
                }
                FieldLabel {
                    text: qsTr("Interface")
                }
                Column {
                    width: parent.width

                    ChoiceRow {
                        objectName: "responsesChoice"
                        text: qsTr("Responses")
                        chosen: screen.vm.interfaceIndex === ModelSettingsVM.Responses
                        roundedBottom: false
                        showsSeparator: true
                        onClicked: screen.vm.interfaceIndex = ModelSettingsVM.Responses
                    }
                    ChoiceRow {
                        objectName: "chatCompletionsChoice"
                        text: qsTr("Chat Completions")
                        subtitle: qsTr("For servers without the Responses interface")
                        chosen: screen.vm.interfaceIndex === ModelSettingsVM.ChatCompletions
                        roundedTop: false
                        onClicked: screen.vm.interfaceIndex = ModelSettingsVM.ChatCompletions
                    }
                }
            }

            // Plain HTTP to a machine on the student's own network needs a yes.
            Item {
                width: parent.width
                height: 12
                visible: screen.vm.needsPrivateConfirmation
            }
            ChoiceRow {
                objectName: "privateHttpRow"
                visible: screen.vm.needsPrivateConfirmation
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                text: qsTr("This server is on my own network")
                subtitle: qsTr("Allow plain http:// to this private address")
                checkbox: true
                chosen: screen.vm.privateHttpConfirmed
                onClicked: screen.vm.privateHttpConfirmed = !screen.vm.privateHttpConfirmed
            }

            // Test, detect, save.
            Item {
                width: parent.width
                height: 20
            }
            Flow {
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                spacing: 12

                FormButton {
                    objectName: "testButton"
                    text: qsTr("Test Connection")
                    primary: true
                    enabled: !screen.vm.testing
                    onClicked: screen.vm.testConnection()
                }
                FormButton {
                    objectName: "detectButton"
                    visible: screen.isServer
                    text: qsTr("Detect")
                    enabled: !screen.vm.testing
                    onClicked: screen.vm.detect()
                }
                FormButton {
                    objectName: "saveButton"
                    text: qsTr("Save")
                    enabled: screen.vm.dirty
                    onClicked: screen.vm.save()
                }
                BusyIndicator {
                    running: screen.vm.testing
                    visible: running
                    width: 32
                    height: 32
                    Accessible.name: qsTr("Testing")
                }
            }

            Item {
                width: parent.width
                height: 12
            }
            Text {
                objectName: "testResult"
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                visible: text.length > 0
                text: qsTr(screen.vm.testMessage)
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadlineSize
                color: screen.vm.testSucceeded ? Theme.label : Theme.secondaryLabel
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "keyringNote"
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                topPadding: 12
                visible: text.length > 0
                text: qsTr(screen.vm.keyringNote)
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                width: parent.width
                height: 20
            }
            SettingsRow {
                objectName: "useDefaultsRow"
                x: Theme.groupedInset
                width: parent.width - 2 * Theme.groupedInset
                text: qsTr("Use Default Settings")
                subtitle: qsTr("Forget what you entered here, keys included")
                image: "arrow.counterclockwise"
                showChevron: false
                onClicked: screen.vm.useDefaults()
            }
        }
    }

    // A caption above a field.
    component FieldLabel: Text {
        topPadding: 4
        font.pixelSize: Theme.footnoteSize
        color: Theme.secondaryLabel
        Accessible.ignored: true
    }

    // A text field in the grouped look, named for screen readers by `accessibleName`. A
    // secret field hides what is typed and tells nothing of it to assistive technology.
    component FormField: TextField {
        id: field

        property string accessibleName
        property bool secret: false

        width: parent ? parent.width : implicitWidth
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        selectByMouse: true
        color: Theme.label
        placeholderTextColor: Theme.placeholderText
        font.pixelSize: Theme.bodySize
        leftPadding: Theme.padding
        rightPadding: Theme.padding
        implicitHeight: Theme.rowHeight
        Accessible.name: field.accessibleName
        Accessible.description: field.placeholderText
        // Qt hands a password field's real text to assistive technology as its value: a
        // secret field is represented by a stand-in that has no text to tell.
        Accessible.ignored: field.secret
        background: Rectangle {
            radius: Theme.cornerRadius
            color: Theme.secondaryGroupedBackground
            border.width: field.activeFocus ? 2 : 0
            border.color: Theme.accent
        }

        Item {
            anchors.fill: parent
            visible: field.secret
            Accessible.role: Accessible.EditableText
            Accessible.name: field.accessibleName
            Accessible.description: field.placeholderText
            Accessible.focusable: true
            Accessible.focused: field.activeFocus
            // A screen reader's focus lands here and goes on to the field.
            onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()
        }
    }

    // One choice of a group: a row with a checkmark (or a check box) on the chosen one.
    component ChoiceRow: AbstractButtonRow {
        id: choice

        property string subtitle
        property bool chosen: false
        property bool checkbox: false

        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.max(Theme.rowHeight + 8, choiceTexts.implicitHeight + 16)
        Accessible.role: choice.checkbox ? Accessible.CheckBox : Accessible.RadioButton
        Accessible.checkable: true
        Accessible.checked: choice.chosen
        Accessible.description: choice.subtitle

        Column {
            id: choiceTexts
            anchors.left: parent.left
            anchors.leftMargin: Theme.padding
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Text {
                width: parent.width
                text: choice.text
                color: Theme.label
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: choice.subtitle.length > 0
                text: choice.subtitle
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnoteSize
                wrapMode: Text.Wrap
            }
        }
        SymbolImage {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: Theme.padding
            anchors.verticalCenter: parent.verticalCenter
            name: choice.checkbox ? (choice.chosen ? "checkmark.circle" : "xmark.circle") : "checkmark"
            size: Theme.symbolSmall
            weight: "semibold"
            color: Theme.accent
            opacity: choice.checkbox || choice.chosen ? 1.0 : 0.0
        }
    }

    // A rounded button in the accent colour (filled when primary).
    component FormButton: AccessibleButton {
        id: button

        property bool primary: false

        topPadding: 6
        bottomPadding: 6
        leftPadding: 18
        rightPadding: 18
        implicitHeight: 44

        contentItem: Text {
            text: button.text
            color: button.primary ? Theme.textOnAccent : Theme.accent
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            opacity: button.enabled ? 1.0 : 0.4
        }
        background: Rectangle {
            radius: height / 2
            color: button.primary ? Theme.accent : Theme.secondaryGroupedBackground
            opacity: button.down ? 0.8 : (button.enabled ? 1.0 : 0.5)

            FocusRing {
                anchors.fill: parent
                anchors.margins: -4
                radius: height / 2
                shown: button.visualFocus
            }
        }
    }
}
