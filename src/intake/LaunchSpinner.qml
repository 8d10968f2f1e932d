import QtQuick
import QtQuick.Controls
import Owlvana

// The launch screen's busy indicator, in a file of its own so that the launch screen itself
// needs no Qt Quick Controls.
BusyIndicator {
    topPadding: Theme.padding
    running: visible
    palette.dark: Theme.placeholderText
}
