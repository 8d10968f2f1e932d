import QtQuick
import QtQuick.Shapes

// Dims everything around the crop window. The path is the whole item followed by the
// rounded window; filled with the even-odd rule, the window stays clear.
Shape {
    id: shape

    property size windowSize: Qt.size(0, 0)
    property real radius: 10
    property point location: Qt.point(0, 0)
    property color dimColor: Qt.rgba(0, 0, 0, 0.5)

    // Rounded rectangle corners drawn with cubic curves whose handles reach further along
    // the sides than a circular arc, so the bend starts softly.
    function windowPath() {
        const w = windowSize.width;
        const h = windowSize.height;
        const x = location.x - w / 2;
        const y = location.y - h / 2;
        const r = Math.max(0, Math.min(radius, w / 2, h / 2));
        const k = r * 0.4477; // distance of the control points from the corner
        return "M " + (x + r) + " " + y
                + " L " + (x + w - r) + " " + y
                + " C " + (x + w - k) + " " + y + " " + (x + w) + " " + (y + k) + " " + (x + w) + " " + (y + r)
                + " L " + (x + w) + " " + (y + h - r)
                + " C " + (x + w) + " " + (y + h - k) + " " + (x + w - k) + " " + (y + h) + " " + (x + w - r) + " " + (y + h)
                + " L " + (x + r) + " " + (y + h)
                + " C " + (x + k) + " " + (y + h) + " " + x + " " + (y + h - k) + " " + x + " " + (y + h - r)
                + " L " + x + " " + (y + r)
                + " C " + x + " " + (y + k) + " " + (x + k) + " " + y + " " + (x + r) + " " + y
                + " Z";
    }

    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        fillRule: ShapePath.OddEvenFill
        fillColor: shape.dimColor
        strokeColor: "transparent"
        strokeWidth: 0

        PathSvg {
            path: "M 0 0 L " + shape.width + " 0 L " + shape.width + " " + shape.height
                  + " L 0 " + shape.height + " Z " + shape.windowPath()
        }
    }
}
