import QtQuick
import QtQuick.Shapes
import Owlvana

// Dims everything around the crop window. The path is the whole item followed by the
// rounded window; filled with the even-odd rule, the window stays clear.
Shape {
    id: shape

    // Size and centre of the window.
    property real windowWidth: 0
    property real windowHeight: 0
    property real centerX: 0
    property real centerY: 0
    property real radius: 10
    property color dimColor: Theme.veil(0.5)

    // The window's edges and corner geometry. Corners are cubic curves whose handles
    // reach further along the sides than a circular arc's, so the bend starts softly.
    readonly property real windowLeft: centerX - windowWidth / 2
    readonly property real windowTop: centerY - windowHeight / 2
    readonly property real windowRight: windowLeft + windowWidth
    readonly property real windowBottom: windowTop + windowHeight
    readonly property real r: Math.max(0, Math.min(radius, windowWidth / 2, windowHeight / 2))
    readonly property real k: r * 0.4477

    antialiasing: true

    ShapePath {
        fillRule: ShapePath.OddEvenFill
        fillColor: shape.dimColor
        strokeColor: "transparent"
        strokeWidth: 0

        // The whole area.
        startX: 0
        startY: 0
        PathLine { x: shape.width; y: 0 }
        PathLine { x: shape.width; y: shape.height }
        PathLine { x: 0; y: shape.height }
        PathLine { x: 0; y: 0 }

        // The window.
        PathMove { x: shape.windowLeft + shape.r; y: shape.windowTop }
        PathLine { x: shape.windowRight - shape.r; y: shape.windowTop }
        PathCubic {
            control1X: shape.windowRight - shape.k; control1Y: shape.windowTop
            control2X: shape.windowRight; control2Y: shape.windowTop + shape.k
            x: shape.windowRight; y: shape.windowTop + shape.r
        }
        PathLine { x: shape.windowRight; y: shape.windowBottom - shape.r }
        PathCubic {
            control1X: shape.windowRight; control1Y: shape.windowBottom - shape.k
            control2X: shape.windowRight - shape.k; control2Y: shape.windowBottom
            x: shape.windowRight - shape.r; y: shape.windowBottom
        }
        PathLine { x: shape.windowLeft + shape.r; y: shape.windowBottom }
        PathCubic {
            control1X: shape.windowLeft + shape.k; control1Y: shape.windowBottom
            control2X: shape.windowLeft; control2Y: shape.windowBottom - shape.k
            x: shape.windowLeft; y: shape.windowBottom - shape.r
        }
        PathLine { x: shape.windowLeft; y: shape.windowTop + shape.r }
        PathCubic {
            control1X: shape.windowLeft; control1Y: shape.windowTop + shape.k
            control2X: shape.windowLeft + shape.k; control2Y: shape.windowTop
            x: shape.windowLeft + shape.r; y: shape.windowTop
        }
    }
}
