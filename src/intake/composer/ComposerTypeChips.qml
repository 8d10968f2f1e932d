import QtQuick
import Owlvana

// The row of question-type chips pinned above the composer's list. The selected chip is
// scrolled to the middle; every chip exists, so Tab reaches each, and the arrow keys do not
// move the selection.
ListView {
    id: chipRow

    required property ManualQuestionVM vm

    objectName: "chipRow"
    height: 56
    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    topMargin: 8
    bottomMargin: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: vm.types
    currentIndex: vm.questionType
    highlightFollowsCurrentItem: false
    cacheBuffer: 2000
    keyNavigationEnabled: false

    Component.onCompleted: centreChip(vm.questionType, false)

    NumberAnimation {
        id: chipScroll

        target: chipRow
        property: "contentX"
        duration: 250
        easing.type: Easing.InOutQuad
    }

    function centreChip(index: int, animated: bool) {
        const chip = itemAtIndex(index);
        if (!chip)
            return;
        const first = originX - leftMargin;
        const last = originX + contentWidth + rightMargin - width;
        const target = Math.max(first, Math.min(last, chip.x + chip.width / 2 - width / 2));
        chipScroll.stop();
        if (animated) {
            chipScroll.to = target;
            chipScroll.start();
        } else {
            contentX = target;
        }
    }

    delegate: ComposerTypeChip {
        id: chip

        vm: chipRow.vm
        onVisualFocusChanged: if (visualFocus) chipRow.centreChip(chip.index, false)
        onClicked: {
            chipRow.vm.selectType(chip.index);
            chipRow.centreChip(chip.index, true);
        }
    }
}
