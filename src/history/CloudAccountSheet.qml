import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Owlvana

// The cloud account: where the question history is mirrored (a WebDAV folder). Opened as
// a sheet from the settings' iCloud row; `dismissRequested` asks the presenter to dismiss it.
Page {
    id: sheet

    property CloudAccountVM viewModel: CloudAccountVM {}

    signal dismissRequested()

    title: qsTr("Cloud Account")
    background: Rectangle { color: Theme.groupedBackground }
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Keys.onEscapePressed: sheet.dismissRequested()

    header: ToolBar {
        background: Rectangle { color: Theme.groupedBackground }
        RowLayout {
            anchors.fill: parent
            Label {
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: sheet.title
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                color: Theme.label
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                text: qsTr("Close")
                icon.color: Theme.accent
                palette.buttonText: Theme.accent
                Accessible.name: qsTr("Close")
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: sheet.dismissRequested()
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            Label {
                Layout.fillWidth: true
                text: qsTr("Your questions are mirrored to a WebDAV folder on your own server. Use an app password, not your main password.")
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                Accessible.name: text
            }

            Label {
                text: qsTr("Server Address")
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
                Accessible.name: text
            }
            TextField {
                id: serverField
                objectName: "serverField"
                Layout.fillWidth: true
                text: sheet.viewModel.serverAddress
                placeholderText: qsTr("https://example.org/dav/")
                enabled: !sheet.viewModel.signedIn && !sheet.viewModel.busy
                Accessible.name: qsTr("Server Address")
                onTextEdited: sheet.viewModel.serverAddress = text
            }

            Label {
                text: qsTr("User Name")
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
                Accessible.name: text
            }
            TextField {
                Layout.fillWidth: true
                objectName: "userField"
                text: sheet.viewModel.userName
                enabled: !sheet.viewModel.signedIn && !sheet.viewModel.busy
                Accessible.name: qsTr("User Name")
                onTextEdited: sheet.viewModel.userName = text
            }

            Label {
                text: qsTr("App Password")
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
                Accessible.name: text
            }
            TextField {
                Layout.fillWidth: true
                objectName: "passwordField"
                text: sheet.viewModel.password
                echoMode: TextInput.Password
                placeholderText: sheet.viewModel.signedIn ? qsTr("Enter a new app password to change it") : ""
                enabled: !sheet.viewModel.busy
                Accessible.name: qsTr("App Password")
                onTextEdited: sheet.viewModel.password = text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Button {
                    objectName: "signInButton"
                    text: sheet.viewModel.signedIn ? qsTr("Change Password") : qsTr("Sign In")
                    enabled: sheet.viewModel.canSignIn
                    highlighted: true
                    palette.button: Theme.accent
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: sheet.viewModel.signIn()
                }
                Button {
                    objectName: "signOutButton"
                    text: qsTr("Sign Out")
                    visible: sheet.viewModel.signedIn
                    enabled: !sheet.viewModel.busy
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: sheet.viewModel.signOut()
                }
                BusyIndicator {
                    running: sheet.viewModel.busy
                    visible: running
                    Layout.preferredHeight: 32
                    Layout.preferredWidth: 32
                    Accessible.name: qsTr("Working")
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Label {
                    text: qsTr("Status")
                    font.pixelSize: Theme.bodySize
                    color: Theme.label
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "statusLabel"
                    text: qsTr(sheet.viewModel.statusText)
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                    Accessible.name: qsTr("Status") + ": " + text
                }
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: sheet.viewModel.statusDetail
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                Accessible.name: text
            }
        }
    }

    // The app's alert: announced by its title, Escape or Close dismisses it.
    AlertDialog {
        id: errorAlert
        objectName: "errorAlert"
        title: qsTr("Error")
        message: sheet.viewModel.errorMessage
        cancelText: qsTr("Close")
        visible: sheet.viewModel.errorPresented
        onCancelled: sheet.viewModel.errorPresented = false
    }
}
