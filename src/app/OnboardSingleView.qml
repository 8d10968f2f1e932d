import QtQuick
import QtQuick.Shapes
import Owlvana

// One page of the onboarding: the picture on a soft accent glow, the title and the text,
// centred between flexible space above and below.
Item {
    id: page

    property string title
    property string subtitle
    // A symbol name; unused when `isAppIcon` is set.
    property string image
    property bool isAppIcon: false

    Accessible.role: Accessible.Pane
    Accessible.name: page.title

    Column {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.padding
        spacing: 10

        Item {
            id: pictureGroup
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 200

            // The glow: the accent at 20% opacity, fading out over about 30 points.
            Shape {
                anchors.centerIn: parent
                width: 260
                height: 260

                ShapePath {
                    strokeWidth: -1
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: 130
                        centerY: 130
                        centerRadius: 130
                        focalX: 130
                        focalY: 130
                        GradientStop { position: 0.0; color: Theme.tinted(Theme.accent, 0.2) }
                        GradientStop { position: 0.55; color: Theme.tinted(Theme.accent, 0.2) }
                        GradientStop { position: 1.0; color: Theme.tinted(Theme.accent, 0.0) }
                    }
                    PathAngleArc {
                        centerX: 130
                        centerY: 130
                        radiusX: 130
                        radiusY: 130
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.tinted(Theme.systemBackground, 0.1)
            }
            SymbolImage {
                objectName: "pageSymbol"
                anchors.centerIn: parent
                visible: !page.isAppIcon
                name: page.isAppIcon ? "" : page.image
                size: 125
                color: Theme.accent
            }
            AppIconPreview {
                anchors.centerIn: parent
                visible: page.isAppIcon
                width: 125
                height: 125
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(350, parent.width)
            spacing: 10

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.title
                color: Theme.label
                font.pixelSize: Theme.largeTitleSize
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.subtitle
                color: Theme.secondaryLabel
                font.pixelSize: Theme.bodySize
                font.weight: Font.Medium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
