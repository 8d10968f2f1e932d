#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// Export for the screens' export menus: writes an answer as an export document to the
// file the file exporter chose. A failure is logged, as the exporter's completion does.
class DocumentExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString markdownType READ markdownType CONSTANT)
    Q_PROPERTY(QString rtfType READ rtfType CONSTANT)
    Q_PROPERTY(QString pdfType READ pdfType CONSTANT)
    Q_PROPERTY(QString plainTextType READ plainTextType CONSTANT)
public:
    using QObject::QObject;

    QString markdownType() const;
    QString rtfType() const;
    QString pdfType() const;
    QString plainTextType() const;

    // A file name for the answer in `contentType`, such as "Answer.pdf".
    Q_INVOKABLE QString suggestedFileName(const QString &baseName,
                                          const QString &contentType) const;
    // Writes `markdown` as `contentType` to the local file `url`; false (and a log line)
    // when nothing was written.
    Q_INVOKABLE bool write(const QString &markdown, const QString &contentType,
                           const QUrl &url) const;
};
