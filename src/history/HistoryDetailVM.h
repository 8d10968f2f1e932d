#pragma once

#include "history/OVQuestion.h"
#include "output/BubbleExport.h"
#include "shared/BubbleListModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

class PersistenceController;

// One stored question shown as a read-only conversation: its date line and the bubbles of
// the whole conversation it belongs to (every record of it, oldest first, each question then
// its answer). The bubbles copy the records' texts once; the records are not followed
// afterwards. Offers the bubbles' copy and export actions, the delete of the record from the
// title menu, and the conversation's id for Continue.
class HistoryDetailVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The record as the history list gives it (objectId, createdAt, prompt, response, id,
    // conversationId).
    Q_PROPERTY(QVariantMap record READ record WRITE setRecord NOTIFY recordChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY recordChanged)
    // The id of the conversation's first record, which Continue opens ("" when the record
    // has no id: it cannot be continued).
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY recordChanged)
    Q_PROPERTY(BubbleListModel *chatBubbles READ chatBubbles CONSTANT)
    Q_PROPERTY(bool fileExporterPresented READ fileExporterPresented WRITE setFileExporterPresented
                   NOTIFY fileExporterPresentedChanged)
    Q_PROPERTY(QString exportingFileType READ exportingFileType NOTIFY exportingFileTypeChanged)
    Q_PROPERTY(BubbleExport *bubbleExport READ bubbleExport CONSTANT)
    Q_PROPERTY(
        QString exportingFileExtension READ exportingFileExtension NOTIFY exportingFileTypeChanged)
public:
    explicit HistoryDetailVM(QObject *parent = nullptr);

    QVariantMap record() const { return m_record; }
    void setRecord(const QVariantMap &record);
    QString dateText() const;
    QString conversationId() const;
    BubbleListModel *chatBubbles() { return &m_bubbles; }

    bool fileExporterPresented() const { return m_export.presented(); }
    void setFileExporterPresented(bool presented) { m_export.setPresented(presented); }
    QString exportingFileType() const { return m_export.fileType(); }
    BubbleExport *bubbleExport() { return &m_export; }
    QString exportingFileExtension() const { return m_export.fileExtension(); }

    // "createdAt" in the long date and short time formats of the user's locale.
    static QString formatDate(const std::optional<QDateTime> &createdAt);

    // The screen appeared: builds the conversation's bubbles unless they exist already.
    Q_INVOKABLE void rebuildConversation();
    Q_INVOKABLE void copyToPasteboard(const QString &markdown);
    Q_INVOKABLE void prepareExport(const QString &text, const QString &contentType);
    // The save dialog's completion: writes the document to `url` (empty: cancelled).
    Q_INVOKABLE void completeExport(const QUrl &url);
    // Deletes the record without asking. On success logs "✅ Deleted Question" and emits
    // `deleted()`; on failure logs the error only.
    Q_INVOKABLE bool deleteQuestion();

Q_SIGNALS:
    void recordChanged();
    void fileExporterPresentedChanged();
    void exportingFileTypeChanged();
    // The record is gone: the screen pops itself.
    void deleted();

private:
    QVariantMap m_record;
    OVQuestion m_question;
    BubbleListModel m_bubbles;
    BubbleExport m_export;
};
