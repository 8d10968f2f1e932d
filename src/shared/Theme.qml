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
    // Text and symbols drawn on an accent- or destructive-coloured background.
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
    readonly property color answerBubble: tinted(accent, 0.1)
    readonly property color questionBubble: secondarySystemBackground
    readonly property color codeBackground: dark ? Qt.tint(systemBackground, Qt.rgba(1, 1, 1, 0.10))
                                                 : Qt.tint(systemBackground, Qt.rgba(0.46, 0.46, 0.5, 0.12))
    // The veil over the window behind an alert.
    readonly property color dimming: "#66000000"
    // The veil behind a settings sheet (shown at a fraction of its opacity).
    readonly property color sheetDimming: "#000000"
    // Text, symbols and focus rings over the camera picture or a dark veil.
    readonly property color overlayLabel: "#FFFFFF"
    // Behind the camera picture before it arrives.
    readonly property color cameraBackground: "#8E8E93"
    // The menu panel's outline and a menu's group separator.
    readonly property color menuBorder: dark ? "#48484A" : "#D1D1D6"
    readonly property color menuGroupSeparator: dark ? "#40000000" : "#14000000"
    // The capsule behind the onboarding's page dots, and the dots.
    readonly property color pageIndicatorBackground: dark ? "#59FFFFFF" : "#66000000"
    readonly property color pageIndicatorDot: "#FFFFFF"
    // A switch's knob and its hairline.
    readonly property color switchKnob: "#FFFFFF"
    readonly property color switchKnobBorder: "#1A000000"
    // The drawn app icon: its eyes, pupils and beak.
    readonly property color appIconEye: "#FFFFFF"
    readonly property color appIconPupil: "#1C1B33"
    readonly property color appIconBeak: "#FFB020"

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

    // Black at the opacity `alpha`: veils and gradients over the camera picture.
    function veil(alpha: real): color {
        return Qt.rgba(0, 0, 0, alpha);
    }

    // The `ring`-th (0 = innermost) of the soft outlines that make a menu's shadow.
    function menuShadow(ring: int): color {
        return Qt.rgba(0, 0, 0, dark ? 0.18 - ring * 0.04 : 0.07 - ring * 0.015);
    }
}
