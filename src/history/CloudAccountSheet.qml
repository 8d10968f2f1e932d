import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Owlvana

// The cloud account: where the question history is mirrored (a WebDAV folder). Opened as
// a sheet from the settings' Cloud Sync row; `dismissRequested` asks the presenter to dismiss it.
Page {
    id: sheet

    property CloudAccountVM vm: CloudAccountVM {}

    signal dismissRequested()

    title: qsTr("Cloud Account")
    background: Rectangle { color: Theme.groupedBackground }
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Keys.onEscapePressed: sheet.dismissRequested()

    // The shared look: the inline title with Close, as on every other sheet.
    header: NavigationBar {
        title: sheet.title
        color: Theme.groupedBackground
        showsSeparator: false

        CloseToolbarButton {
            objectName: "closeButton"
            screen: sheet
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            // A reading width on a wide window, centred.
            width: Math.min(parent.width - 32, Theme.readingWidth)
            x: (parent.width - width) / 2
            y: 16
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
            AccountField {
                id: serverField
                objectName: "serverField"
                Layout.fillWidth: true
                text: sheet.vm.serverAddress
                placeholderText: qsTr("https://example.org/dav/")
                enabled: !sheet.vm.signedIn && !sheet.vm.busy
                Accessible.name: qsTr("Server Address")
                onTextEdited: sheet.vm.serverAddress = text
            }

            Label {
                text: qsTr("User Name")
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
                Accessible.name: text
            }
            AccountField {
                Layout.fillWidth: true
                objectName: "userField"
                text: sheet.vm.userName
                enabled: !sheet.vm.signedIn && !sheet.vm.busy
                Accessible.name: qsTr("User Name")
                onTextEdited: sheet.vm.userName = text
            }

            Label {
                text: qsTr("App Password")
                font.pixelSize: Theme.subheadlineSize
                color: Theme.label
                Accessible.name: text
            }
            AccountField {
                Layout.fillWidth: true
                objectName: "passwordField"
                text: sheet.vm.password
                echoMode: TextInput.Password
                placeholderText: sheet.vm.signedIn ? qsTr("Enter a new app password to change it") : ""
                enabled: !sheet.vm.busy
                Accessible.name: qsTr("App Password")
                onTextEdited: sheet.vm.password = text
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                CapsuleButton {
                    objectName: "signInButton"
                    text: sheet.vm.signedIn ? qsTr("Change Password") : qsTr("Sign In")
                    enabled: sheet.vm.canSignIn
                    onClicked: sheet.vm.signIn()
                }
                AccessibleButton {
                    id: signOut
                    objectName: "signOutButton"
                    text: qsTr("Sign Out")
                    visible: sheet.vm.signedIn
                    enabled: !sheet.vm.busy
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: 44
                    leftPadding: Theme.padding
                    rightPadding: Theme.padding
                    onClicked: sheet.vm.signOut()
                    background: Rectangle {
                        radius: height / 2
                        color: signOut.pressed ? Theme.rowPressed : Theme.secondaryGroupedBackground
                        border.width: signOut.visualFocus ? 2 : 1
                        border.color: signOut.visualFocus ? Theme.accent : Theme.separator
                        opacity: signOut.enabled ? 1.0 : 0.4
                    }
                    contentItem: Text {
                        text: signOut.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.destructive
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.DemiBold
                    }
                }
                BusyIndicator {
                    running: sheet.vm.busy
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
                    text: qsTr(sheet.vm.statusText)
                    font.pixelSize: Theme.bodySize
                    color: Theme.secondaryLabel
                    Accessible.name: qsTr("Status") + ": " + text
                }
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: sheet.vm.statusDetail
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.footnoteSize
                color: Theme.secondaryLabel
                Accessible.name: text
            }
        }
    }

    // A text field in the app's look, light and dark.
    component AccountField: TextField {
        id: field

        color: Theme.label
        placeholderTextColor: Theme.placeholderText
        selectionColor: Theme.accent
        selectedTextColor: Theme.textOnAccent
        font.pixelSize: Theme.bodySize
        leftPadding: 12
        rightPadding: 12
        implicitHeight: 44
        opacity: enabled ? 1.0 : 0.6
        background: Rectangle {
            radius: Theme.cornerRadius
            color: Theme.secondaryGroupedBackground
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Theme.accent : Theme.separator
        }
    }

    // The app's alert: announced by its title, Escape or Close dismisses it.
    AlertDialog {
        id: errorAlert
        objectName: "errorAlert"
        title: qsTr("Error")
        message: sheet.vm.errorMessage
        cancelText: qsTr("Close")
        visible: sheet.vm.errorPresented
        onCancelled: sheet.vm.errorPresented = false
    }
}
