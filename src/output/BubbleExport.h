#pragma once

#include "output/ExporterTextDocument.h"

#include <QObject>
#include <QUrl>
#include <optional>

// The export state a screen with bubbles keeps while its save dialog is up: the document being
// exported, its content type (the dialog's suffix follows it) and whether the dialog is
// presented. Screens own one and forward its state as their own properties.
class BubbleExport : public QObject {
    Q_OBJECT
public:
    explicit BubbleExport(QObject *parent = nullptr) : QObject(parent) {}

    bool presented() const { return m_presented; }
    void setPresented(bool presented);
    QString fileType() const { return m_fileType; }
    QString fileExtension() const;
    const std::optional<ExporterTextDocument> &document() const { return m_document; }

    // A bubble's Export item: keeps `text` as a document of `contentType` and presents the
    // dialog.
    void prepare(const QString &text, const QString &contentType);
    // The dialog's completion: closes it and writes the document to `url`, logging
    // "Saved to <url>" or the error. An empty URL (cancelled) only closes.
    void complete(const QUrl &url);

Q_SIGNALS:
    void presentedChanged();
    void fileTypeChanged();

private:
    bool m_presented = false;
    QString m_fileType = ExporterTextDocument::plainTextType;
    std::optional<ExporterTextDocument> m_document;
};
