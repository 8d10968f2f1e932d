import QtQuick
import Owlvana

// The composer's add menu: paste the clipboard's text as the question, or import a document.
AppMenu {
    id: menu

    required property ManualQuestionVM vm

    // Upload File was chosen: the keyboard closes before the document picker opens.
    signal uploadChosen

    objectName: "addMenu"

    SymbolMenuItem {
        objectName: "pasteTextItem"
        text: qsTr("Paste Text")
        symbol: "doc.on.clipboard"
        onTriggered: menu.vm.pasteText()
    }
    SymbolMenuItem {
        objectName: "uploadFileItem"
        text: qsTr("Upload File")
        symbol: "square.and.arrow.down"
        onTriggered: {
            menu.uploadChosen();
            menu.vm.requestUpload();
        }
    }
}
