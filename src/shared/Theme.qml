pragma Singleton
import QtQuick

// The app's colours and type. `dark` follows the system; every screen binds to these
// instead of writing colours of its own.
QtObject {
    id: theme

    property bool dark: SystemAppearance.dark

    // "AccentColor": tints, selected states, outlines, alert buttons.
    readonly property color accent: dark ? "#8B7CFF" : "#5B4BDB"

    // Semantic colours, light and dark.
    readonly property color systemBackground: dark ? "#000000" : "#FFFFFF"
    readonly property color secondarySystemBackground: dark ? "#1C1C1E" : "#F2F2F7"
    readonly property color groupedBackground: dark ? "#000000" : "#F2F2F7"
    readonly property color secondaryGroupedBackground: dark ? "#1C1C1E" : "#FFFFFF"
    readonly property color label: dark ? "#FFFFFF" : "#000000"
    readonly property color secondaryLabel: dark ? "#99EBEBF5" : "#993C3C43"
    readonly property color placeholderText: dark ? "#4DEBEBF5" : "#4D3C3C43"
    readonly property color separator: dark ? "#38383A" : "#C6C6C8"
    readonly property color destructive: dark ? "#FF453A" : "#FF3B30"

    // Text styles (points map to pixels one to one on this platform).
    readonly property int bodySize: 17
    readonly property int calloutSize: 16
    readonly property int subheadlineSize: 15
    readonly property int footnoteSize: 13
    readonly property int captionSize: 12
    readonly property int headlineSize: 17
    readonly property int titleSize: 28
}
