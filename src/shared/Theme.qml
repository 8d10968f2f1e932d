pragma Singleton
import QtQuick
import Owlvana

// The app's colours and type. `dark` follows the system palette (a dark window colour
// means a dark appearance) and may be set directly, for example by a screenshot test;
// every screen binds to these instead of writing colours of its own.
QtObject {
    id: theme

    property bool dark: SystemAppearance.dark

    // "AccentColor": tints, selected states, outlines, alert buttons.
    readonly property color accent: dark ? "#8B7CFF" : "#5B4BDB"
    // Text and symbols drawn on an accent-coloured background.
    readonly property color textOnAccent: "#FFFFFF"

    // Semantic colours, light and dark.
    readonly property color systemBackground: dark ? "#000000" : "#FFFFFF"
    readonly property color secondarySystemBackground: dark ? "#1C1C1E" : "#F2F2F7"
    readonly property color tertiarySystemBackground: dark ? "#2C2C2E" : "#FFFFFF"
    readonly property color groupedBackground: dark ? "#000000" : "#F2F2F7"
    readonly property color secondaryGroupedBackground: dark ? "#1C1C1E" : "#FFFFFF"
    readonly property color tertiaryGroupedBackground: dark ? "#2C2C2E" : "#F2F2F7"
    readonly property color label: dark ? "#FFFFFF" : "#000000"
    readonly property color secondaryLabel: dark ? "#99EBEBF5" : "#993C3C43"
    readonly property color tertiaryLabel: dark ? "#4DEBEBF5" : "#4D3C3C43"
    readonly property color placeholderText: dark ? "#4DEBEBF5" : "#4D3C3C43"
    readonly property color separator: dark ? "#38383A" : "#C6C6C8"
    readonly property color fill: dark ? "#5C787880" : "#33787880"
    readonly property color secondaryFill: dark ? "#52787880" : "#29787880"
    readonly property color tertiaryFill: dark ? "#3D767680" : "#1F767680"
    readonly property color destructive: dark ? "#FF453A" : "#FF3B30"
    readonly property color success: dark ? "#30D158" : "#34C759"
    // The highlight of a pressed row.
    readonly property color rowPressed: dark ? "#2C2C2E" : "#E5E5EA"
    // Bars drawn over content (navigation and toolbars).
    readonly property color barBackground: dark ? "#F01C1C1E" : "#F0F9F9F9"
    // The veil over the window behind an alert.
    readonly property color dimming: "#66000000"

    // Text styles (points map to pixels one to one on this platform).
    readonly property int largeTitleSize: 34
    readonly property int titleSize: 28
    readonly property int title2Size: 22
    readonly property int title3Size: 20
    readonly property int headlineSize: 17
    readonly property int bodySize: 17
    readonly property int calloutSize: 16
    readonly property int subheadlineSize: 15
    readonly property int footnoteSize: 13
    readonly property int captionSize: 12
    readonly property int caption2Size: 11
    // Small counters and badges.
    readonly property int badgeSize: 14

    // Symbol sizes matching the text styles' image scales (small, medium, large).
    readonly property int symbolSmall: 17
    readonly property int symbolMedium: 20
    readonly property int symbolLarge: 24

    // Metrics shared by the screens.
    readonly property int navigationBarHeight: 52
    readonly property int rowHeight: 44
    readonly property int cornerRadius: 10
    readonly property int padding: 16
    readonly property int groupedInset: 16
    // Bubbles and lists never run wider than this on a wide window; they stay centred.
    readonly property int readingWidth: 720

    // `base` at the opacity `alpha` (0…1): selected chips, soft badges, pressed rows.
    function tinted(base: color, alpha: real): color {
        return Qt.rgba(base.r, base.g, base.b, alpha);
    }
}
