import QtQuick
import QtQuick.Dialogs
import Owlvana

// The document picker of Upload File: shows while the view model presents it; the picked
// document is imported as the question.
FileDialog {
    id: importer

    required property ManualQuestionVM vm

    objectName: "fileImporter"
    visible: vm.fileImporterPresented
    title: qsTr("Upload File")
    fileMode: FileDialog.OpenFile
    nameFilters: [
        qsTr("Documents (*.pdf *.txt *.text *.md *.markdown *.rtf *.rtfd *.html *.htm *.csv *.xml *.json)"),
        qsTr("PDF (*.pdf)"),
        qsTr("Plain text (*.txt *.text *.md *.markdown)"),
        qsTr("Rich text (*.rtf *.rtfd)"),
        qsTr("HTML (*.html *.htm)"),
        qsTr("Text (*.txt *.text *.md *.markdown *.csv *.xml *.json *.rtf *.html *.htm)")
    ]
    onAccepted: importer.vm.importDocument(selectedFile)
    onRejected: importer.vm.fileImporterPresented = false
}
