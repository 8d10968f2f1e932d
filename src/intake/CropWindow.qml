import QtQuick
import QtQuick.Shapes
import Owlvana

// The crop window over the viewfinder: the dim layer around it, its outline and, once a
// photo has been taken, the move gesture and the resize handle. Fills its parent, whose
// coordinates are the viewfinder's points.
Item {
    id: root

    required property CropWindowState crop

    // A drag's total travel since the finger touched down, in scene points (the window
    // itself moves and grows during the drag, so its own coordinates would drift).
    function dragX(handler: DragHandler): real {
        // qmllint disable type
        return handler.centroid.scenePosition.x - handler.centroid.scenePressPosition.x;
        // qmllint enable type
    }
    function dragY(handler: DragHandler): real {
        // qmllint disable type
        return handler.centroid.scenePosition.y - handler.centroid.scenePressPosition.y;
        // qmllint enable type
    }

    WindowShape {
        anchors.fill: parent
        windowWidth: root.crop.focusAreaWidth
        windowHeight: root.crop.focusAreaHeight
        centerX: root.crop.focusX
        centerY: root.crop.focusY
        radius: 10
    }

    Item {
        id: frame
        objectName: "cropFrame"
        width: root.crop.focusAreaWidth
        height: root.crop.focusAreaHeight
        x: root.crop.focusX - width / 2
        y: root.crop.focusY - height / 2

        // From the keyboard (once a photo has been taken): the arrow keys move the window by
        // `keyStep` points, with Shift they resize it, each press like one short drag.
        readonly property real keyStep: 10

        activeFocusOnTab: root.crop.capturedPhoto
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Crop Window")
        Accessible.description: root.crop.capturedPhoto
                                ? qsTr("Arrow keys move the window; Shift and the arrow keys resize it.")
                                : ""
        Keys.onPressed: event => {
            if (!root.crop.capturedPhoto)
                return;
            let dx = 0;
            let dy = 0;
            if (event.key === Qt.Key_Left)
                dx = -frame.keyStep;
            else if (event.key === Qt.Key_Right)
                dx = frame.keyStep;
            else if (event.key === Qt.Key_Up)
                dy = -frame.keyStep;
            else if (event.key === Qt.Key_Down)
                dy = frame.keyStep;
            else
                return;
            event.accepted = true;
            if (event.modifiers & Qt.ShiftModifier) {
                root.crop.resizeBy(dx, dy);
                root.crop.endResize();
            } else {
                root.crop.moveBy(dx, dy);
                root.crop.endMove();
            }
        }

        KeyboardFocusRing {
            anchors.fill: parent
            anchors.margins: -5
            radius: 15
            shown: frame.activeFocus
        }

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: 10
            border.width: 3
            border.color: root.crop.capturedPhoto ? Theme.accent : Theme.overlayLabel
        }

        DragHandler {
            id: moveDrag
            target: null
            enabled: root.crop.capturedPhoto
            dragThreshold: 10
            onTranslationChanged: {
                if (active)
                    root.crop.moveBy(dragX(moveDrag), dragY(moveDrag));
            }
            // The drag is recognised past its threshold: that event's travel counts too.
            onActiveChanged: {
                if (active)
                    root.crop.moveBy(dragX(moveDrag), dragY(moveDrag));
                else
                    root.crop.endMove();
            }
        }

        Rectangle {
            id: handle
            objectName: "cropHandle"
            width: 30
            height: 30
            radius: 6
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.accent
            visible: root.crop.capturedPhoto

            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Resize Crop Window")

            // Two arrowheads joined by a diagonal: "arrow.up.left.and.arrow.down.right".
            Shape {
                anchors.centerIn: parent
                width: 16
                height: 16
                antialiasing: true

                ShapePath {
                    strokeColor: Theme.overlayLabel
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    PathSvg {
                        path: "M 1.5 1.5 L 14.5 14.5 M 1.5 7 L 1.5 1.5 L 7 1.5 M 14.5 9 L 14.5 14.5 L 9 14.5"
                    }
                }
            }

            DragHandler {
                id: resizeDrag
                target: null
                enabled: root.crop.capturedPhoto
                dragThreshold: 10
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                onTranslationChanged: {
                    if (active)
                        root.crop.resizeBy(dragX(resizeDrag), dragY(resizeDrag));
                }
                onActiveChanged: {
                    if (active)
                        root.crop.resizeBy(dragX(resizeDrag), dragY(resizeDrag));
                    else
                        root.crop.endResize();
                }
            }
        }
    }
}
