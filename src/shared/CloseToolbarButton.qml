import QtQuick
import Owlvana

// The "Close" button of every modal screen, at the leading (cancellation) end of its bar.
// Clicking it asks the screen to go away: it emits `dismissRequested()` on `screen`, which
// defaults to the nearest ancestor declaring that signal. Screens that must do something
// first (stop speech, fire a haptic) handle `clicked` and leave `screen` unset or set it
// themselves.
AppToolbarButton {
    id: control

    // The item whose `dismissRequested` signal a click emits.
    property Item screen: null
    // When false, a click only emits `clicked`.
    property bool dismissesScreen: true

    text: qsTr("Close")
    symbol: "xmark"
    color: Theme.accent

    function owningScreen(): Item {
        if (control.screen)
            return control.screen;
        for (let item = control.parent; item; item = item.parent) {
            if (typeof item.dismissRequested === "function")
                return item;
        }
        return null;
    }

    onClicked: {
        if (!control.dismissesScreen)
            return;
        const target = control.owningScreen();
        if (target)
            target.dismissRequested();
    }
}
