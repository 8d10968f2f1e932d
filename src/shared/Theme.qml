pragma Singleton
import QtQuick
import Owlvana

// The app's colours and type. `dark` follows the system palette (a dark window colour
// means a dark appearance) and may be set directly, for example by a screenshot test;
// every screen binds to these instead of writing colours of its own.
QtObject {
    id: theme

    property bool dark: SystemAppearance.dark

    // "AccentColor": tints, selected states, outlines, alert buttons. Every text colour
    // here reads at 4.5:1 or better on the backgrounds it is drawn on (tst_contrast); the
    // dark accent is light enough for an alert's grey, so text on it is dark.
    readonly property color accent: dark ? "#9A8CFF" : "#5B4BDB"
    // Text and symbols drawn on an accent-coloured background.
    readonly property color textOnAccent: dark ? "#14102E" : "#FFFFFF"

    // Semantic colours, light and dark.
    readonly property color systemBackground: dark ? "#000000" : "#FFFFFF"
    readonly property color secondarySystemBackground: dark ? "#1C1C1E" : "#F2F2F7"
    readonly property color tertiarySystemBackground: dark ? "#2C2C2E" : "#FFFFFF"
    readonly property color groupedBackground: dark ? "#000000" : "#F2F2F7"
    readonly property color secondaryGroupedBackground: dark ? "#1C1C1E" : "#FFFFFF"
    readonly property color tertiaryGroupedBackground: dark ? "#2C2C2E" : "#F2F2F7"
    readonly property color label: dark ? "#FFFFFF" : "#000000"
    readonly property color secondaryLabel: dark ? "#99EBEBF5" : "#BF3C3C43"
    readonly property color tertiaryLabel: dark ? "#4DEBEBF5" : "#4D3C3C43"
    readonly property color placeholderText: dark ? "#4DEBEBF5" : "#4D3C3C43"
    readonly property color separator: dark ? "#38383A" : "#C6C6C8"
    readonly property color fill: dark ? "#5C787880" : "#33787880"
    readonly property color secondaryFill: dark ? "#52787880" : "#29787880"
    readonly property color tertiaryFill: dark ? "#3D767680" : "#1F767680"
    readonly property color destructive: dark ? "#FF6961" : "#D70015"
    readonly property color success: dark ? "#30D158" : "#34C759"
    // The highlight of a pressed row.
    readonly property color rowPressed: dark ? "#2C2C2E" : "#E5E5EA"
    // Bars drawn over content (navigation and toolbars).
    readonly property color barBackground: dark ? "#F01C1C1E" : "#F0F9F9F9"
    // Alerts: raised above the dark background, recessed on the light one.
    readonly property color alertBackground: dark ? tertiarySystemBackground : secondarySystemBackground
    // Bubbles: an answer in accent text on a wash of the accent, a question in label text;
    // code blocks sit on a tint of the page.
    readonly property color answerBubble: Qt.rgba(accent.r, accent.g, accent.b, 0.1)
    readonly property color questionBubble: secondarySystemBackground
    readonly property color codeBackground: dark ? Qt.tint(systemBackground, Qt.rgba(1, 1, 1, 0.10))
                                                 : Qt.tint(systemBackground, Qt.rgba(0.46, 0.46, 0.5, 0.12))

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
}
