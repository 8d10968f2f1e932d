import QtQuick
import Owlvana

// A symbol by its name, drawn as a text glyph until the app's icon set covers it.
Text {
    id: symbol

    property string name
    property real size: Theme.bodySize

    readonly property var glyphs: ({
        "xmark": "\u2715",
        "arrow.up.circle.fill": "\u2B06",
        "keyboard.chevron.compact.down": "\u2328",
        "brain": "\u2726",
        "list.bullet": "\u2630",
        "note.text": "\u270E",
        "doc.text": "\u25A4",
        "checkmark.circle": "\u2714",
        "link": "\u21C4",
        "text.insert": "\u2380",
        "questionmark": "?",
        "plus": "+",
        "doc.on.clipboard": "\u2398",
        "square.and.arrow.down": "\u2913",
        "plus.square": "\u229E",
        "line.3.horizontal": "\u2261",
        "minus.circle.fill": "\u2296"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : "?"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
