#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::shared_ptr<Pasteboard> Pasteboard::createDefault()
{
    return std::make_shared<ClipboardPasteboard>();
}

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
