// The answer session's small actions: copy, paste, document import and export.
#include "conversation/AnswerVM.h"

#include "intake/DocumentText.h"
#include "output/MarkdownConversions.h"
#include "platform/ConsoleLog.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "shared/HapticTick.h"

#include <QFileInfo>

void AnswerVM::setFileImporterPresented(bool presented)
{
    // An unchanged value emits nothing, so a repeated close is harmless.
    if (presented == m_fileImporterPresented)
        return;
    m_fileImporterPresented = presented;
    Q_EMIT fileImporterPresentedChanged();
}

void AnswerVM::copyToPasteboard(const QString &markdown)
{
    HapticTick::selection();
    // The clipboard gets the answer as plain text, without its Markdown markup.
    Services::get<Pasteboard>().setString(plainTextFromMarkdown(markdown));
}

void AnswerVM::pasteIntoPrompt()
{
    HapticTick::selection();
    const std::optional<QString> text = Services::get<Pasteboard>().string();
    if (!text)
        return;
    // The prompt is set on a later turn of the event loop, from a copy of the text; with `this` as
    // context, the call is dropped if the session is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, value = *text] { setPrompt(value); }, Qt::QueuedConnection);
}

void AnswerVM::openDocumentPicker()
{
    HapticTick::selection();
    Q_EMIT promptFocusReleased();
    setFileImporterPresented(true);
}

void AnswerVM::importDocument(const QUrl &url)
{
    // Lowered before any early return: were it left true, the next openDocumentPicker() would
    // change nothing and emit no signal.
    setFileImporterPresented(false);
    if (url.isEmpty() || !url.isLocalFile()) {
        ConsoleLog::line(QStringLiteral("The document could not be opened."));
        return;
    }
    // Without read access to the file nothing happens.
    if (!QFileInfo(url.toLocalFile()).isReadable())
        return;
    const QString text = extractText(url).value_or(QString());
    setPrompt(plainTextFromMarkdown(text));
}

void AnswerVM::prepareExport(const QString &text, const QString &contentType)
{
    // The PDF is titled with the question the exported answer belongs to.
    QString question;
    // Remembers the latest question until an answer with the exported text turns up: for Q1, A1,
    // Q2, A2, exporting A2 passes Q2. Without a match, the last question stays.
    for (const ChatBubble *bubble : m_bubbles.bubbles()) {
        if (!bubble->isResponse())
            question = bubble->text();
        else if (bubble->text() == text)
            break;
    }
    m_export.prepare(text, contentType, question);
}

void AnswerVM::completeExport(const QUrl &url)
{
    m_export.complete(url);
}
