import QtQuick
import Owlvana

// The header above a group of settings rows: bold body text in the label colour, or with
// `plain` the list's default header (footnote, secondary colour, upper case).
Text {
    id: header

    property bool plain: false

    leftPadding: Theme.groupedInset + (header.plain ? Theme.padding : 4)
    topPadding: 22
    bottomPadding: 8
    color: header.plain ? Theme.secondaryLabel : Theme.label
    font.pixelSize: header.plain ? Theme.footnoteSize : Theme.bodySize
    font.bold: !header.plain
    font.capitalization: header.plain ? Font.AllUppercase : Font.MixedCase
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
