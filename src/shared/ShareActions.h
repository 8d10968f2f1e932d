#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// What the share sheet can do on this platform: copy the shared text, save it as a file,
// and open links through the desktop.
class ShareActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE void copy(const QString &text);
    // Writes `text` as UTF-8 to the chosen file; false (and a log line) on failure.
    Q_INVOKABLE bool saveText(const QUrl &url, const QString &text);
    // Opens a link of an answer in the browser; only web and mail links are followed.
    Q_INVOKABLE bool openLink(const QString &link);
};
