#pragma once

#include "output/ExporterTextDocument.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <optional>

// The export a screen with bubbles keeps while its save dialog is up: the document being
// exported, the format (which gives the dialog its default name, suffix and filter),
// whether the dialog is presented, and the message of a failed save. Screens own one,
// forward its state as their own properties and hand it to `ExportSaveDialog`.
class BubbleExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's view model")
    Q_PROPERTY(bool presented READ presented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(QString fileType READ fileType NOTIFY fileTypeChanged)
    Q_PROPERTY(QString fileExtension READ fileExtension NOTIFY fileTypeChanged)
    Q_PROPERTY(QString formatName READ formatName NOTIFY fileTypeChanged)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY fileTypeChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY fileTypeChanged)
    Q_PROPERTY(bool usesPlatformDialog READ usesPlatformDialog CONSTANT)
    Q_PROPERTY(QUrl startFolder READ startFolder NOTIFY presentedChanged)
    Q_PROPERTY(QUrl suggestedFileUrl READ suggestedFileUrl NOTIFY presentedChanged)
    Q_PROPERTY(bool failed READ failed WRITE setFailed NOTIFY failedChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failedChanged)
public:
    explicit BubbleExport(QObject *parent = nullptr);

    bool presented() const { return m_presented; }
    void setPresented(bool presented);
    QString fileType() const { return m_fileType; }
    QString fileExtension() const;
    // "PDF", "Markdown", …: the format as the export menu names it.
    QString formatName() const;
    // "Answer.pdf", …
    QString suggestedFileName() const;
    // The save dialog's filter, such as "PDF (*.pdf)".
    QStringList nameFilters() const;
    // Where a dialog opens: the folder of the last save, else Documents, else home.
    QUrl startFolder() const;
    QUrl suggestedFileUrl() const;
    bool usesPlatformDialog() const { return m_usesPlatformDialog; }
    // Tests choose the road; the default is whatever the platform theme offers.
    void setUsesPlatformDialog(bool uses) { m_usesPlatformDialog = uses; }
    bool failed() const { return m_failed; }
    void setFailed(bool failed);
    QString failureMessage() const { return m_failureMessage; }
    const std::optional<ExporterTextDocument> &document() const { return m_document; }

    // A bubble's Export item: keeps `text` as a document of `contentType` (a PDF titled
    // `title`) and presents the dialog.
    void prepare(const QString &text, const QString &contentType, const QString &title = {});
    // The dialog's completion: closes it and writes the document to `url`, logging
    // "Saved to <url>" or the error; a failure also sets `failed` and `failureMessage`.
    // An empty URL (cancelled) only closes. True when the file was written.
    Q_INVOKABLE bool complete(const QUrl &url);

Q_SIGNALS:
    void presentedChanged();
    void fileTypeChanged();
    void failedChanged();

private:
    void fail(const QString &message);

    bool m_presented = false;
    bool m_usesPlatformDialog = false;
    bool m_failed = false;
    QString m_failureMessage;
    QString m_fileType = ExporterTextDocument::plainTextType;
    std::optional<ExporterTextDocument> m_document;
};
