/*
 * Reads and writes the system clipboard as plain text through QGuiApplication, so a
 * QGuiApplication must exist before either method is called.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QString> ClipboardPasteboard::string() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void ClipboardPasteboard::setString(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}
