import QtQuick
import Owlvana

// The Cloud Sync row: the import state's title and date (or the note of an import that
// stopped at a limit) and the summary status's symbol, following the sync monitor live
// while the screen is open.
SettingCell {
    id: cell

    required property SettingsVM vm
    // The monitor it follows; the process's own unless a test hands in another.
    property SyncMonitor monitor: SyncMonitor

    property var status: ({
            "title": ""
        })

    function refresh() {
        cell.status = cell.vm.statusTextFor(cell.monitor);
    }

    title: cell.status.title
    // An import that stopped at a limit says so instead of its date.
    subtitle: cell.monitor && cell.monitor.importNote.length > 0 ? cell.monitor.importNote : (cell.status.date ?? "")
    image: cell.monitor ? cell.monitor.summarySymbolName : ""
    showChevron: false

    Component.onCompleted: cell.refresh()
    onMonitorChanged: cell.refresh()

    Connections {
        target: cell.monitor

        function onImportStateChanged() {
            cell.refresh();
        }
    }
}
