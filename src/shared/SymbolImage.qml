import QtQuick
import Owlvana

// A symbol from the app's symbol table, drawn in one colour:
// `SymbolImage { name: "xmark"; color: Theme.accent }`. `size` is the side of its square
// in points; `weight` is "regular", "medium", "semibold" or "bold".
Image {
    id: symbol

    property string name
    property color color: Theme.label
    property real size: Theme.symbolMedium
    property string weight: "regular"

    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
    source: name.length > 0 ? Symbols.url(name, color, weight, Math.ceil(size * Screen.devicePixelRatio)) : ""
    Accessible.ignored: true
}
