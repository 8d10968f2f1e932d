import QtQuick
import Owlvana

// The inline navigation bar of a sheet: the title in the headline style centred, items at
// the leading and trailing ends. With `hasTitleMenu` the title shows a small chevron and
// clicking it emits `titleClicked()` (the screen opens its title menu there).
Rectangle {
    id: bar

    property string title
    property bool hasTitleMenu: false
    property bool showsSeparator: true
    default property alias leadingItems: leadingRow.data
    property alias trailingItems: trailingRow.data
    readonly property Item titleItem: titleButton

    signal titleClicked

    implicitHeight: Theme.navigationBarHeight
    color: Theme.barBackground

    Row {
        id: leadingRow
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }

    MouseArea {
        id: titleButton
        anchors.centerIn: parent
        width: titleRow.implicitWidth + 16
        height: parent.height
        enabled: bar.hasTitleMenu
        // With a title menu the title is a button: Tab reaches it, Space or Enter opens it.
        activeFocusOnTab: bar.hasTitleMenu
        onClicked: bar.titleClicked()
        Keys.onSpacePressed: bar.titleClicked()
        Keys.onReturnPressed: bar.titleClicked()
        Keys.onEnterPressed: bar.titleClicked()

        Accessible.role: bar.hasTitleMenu ? Accessible.ButtonMenu : Accessible.Heading
        Accessible.name: bar.title
        Accessible.focusable: bar.hasTitleMenu
        Accessible.onPressAction: bar.titleClicked()

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
            visible: titleButton.activeFocus && bar.hasTitleMenu
        }

        Row {
            id: titleRow
            anchors.centerIn: parent
            spacing: 4
            opacity: titleButton.pressed ? 0.4 : 1.0

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: bar.title
                color: Theme.label
                font.pixelSize: Theme.headlineSize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.hasTitleMenu
                width: 20
                height: 20
                radius: 10
                color: Theme.tertiaryFill

                SymbolImage {
                    anchors.centerIn: parent
                    name: "chevron.down"
                    size: 12
                    weight: "bold"
                    color: Theme.secondaryLabel
                }
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: bar.showsSeparator
        color: Theme.separator
        opacity: 0.6
    }
}
