#pragma once

#include "app/MailView.h"

#include <QObject>
#include <QQmlEngine>

// The support screen: three ways to write to support, each opening the feedback mail with
// its subject. The buttons are enabled only when a mail program can take the mail and a
// support address is configured.
class SupportVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(bool canSendMail READ canSendMail CONSTANT)
    // Why the mail buttons are greyed out ("" while mail can be sent).
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
    Q_PROPERTY(QString mailSubject READ mailSubject NOTIFY mailSubjectChanged)
    Q_PROPERTY(bool mailViewPresented READ mailViewPresented NOTIFY mailViewPresentedChanged)
    Q_PROPERTY(MailView *mailView READ mailView CONSTANT)
public:
    enum Topic { Question, BugReport, FeatureRequest };
    Q_ENUM(Topic)

    explicit SupportVM(QObject *parent = nullptr);

    static const QString appNameText;
    static QString subjectFor(Topic topic);

    QString appName() const { return appNameText; }
    bool canSendMail() const { return m_canSendMail; }
    QString unavailableReason() const { return m_unavailableReason; }
    QString mailSubject() const { return m_mailSubject; }
    bool mailViewPresented() const { return m_mailViewPresented; }
    MailView *mailView() { return &m_mailView; }

    // A button: sets the subject, then presents the mail.
    Q_INVOKABLE void write(Topic topic);

Q_SIGNALS:
    void mailSubjectChanged();
    void mailViewPresentedChanged();

private:
    void setMailViewPresented(bool presented);

    bool m_canSendMail = false;
    QString m_unavailableReason;
    QString m_mailSubject;
    bool m_mailViewPresented = false;
    MailView m_mailView;
};
