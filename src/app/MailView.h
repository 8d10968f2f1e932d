#pragma once

#include <QObject>
#include <QQmlEngine>

// The feedback mail: builds the draft (support address, subject, body with the diagnostic
// block) and hands it to the mail composer, then reports the outcome in `result`. The
// composer is the desktop's mail program, so the outcome is whether the hand-over worked,
// not whether the mail was sent.
class MailView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY subjectChanged)
    Q_PROPERTY(Result result READ result NOTIFY resultChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY resultChanged)
public:
    enum class Result { None, HandedOver, Failed };
    Q_ENUM(Result)

    using QObject::QObject;

    QString appName() const { return m_appName; }
    void setAppName(const QString &name);
    QString subject() const { return m_subject; }
    void setSubject(const QString &subject);
    Result result() const { return m_result; }
    QString errorString() const { return m_errorString; }

    // Opens the composer with the draft; emits dismissed() when it is done.
    Q_INVOKABLE void present();

Q_SIGNALS:
    void appNameChanged();
    void subjectChanged();
    void resultChanged();
    void dismissed();

private:
    QString m_appName;
    QString m_subject;
    Result m_result = Result::None;
    QString m_errorString;
};
