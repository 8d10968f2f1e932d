/*
 * Declares the object that QML binds to for signing a cloud account in and out. Typed values live
 * in members here until signIn, while the signed-in state is read from the shared account. Two
 * signals split the notifications, one for the form and one for everything else, so a method that
 * changes a member must emit the signal its property names.
 */
#pragma once

#include "platform/CloudAccount.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The cloud account sheet: server address, user name and app password, Sign In and Sign
// Out, and the account's current status. The password is held only until it has been
// handed to the account (which keeps it in the secret service).
class CloudAccountVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY formChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY formChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool errorPresented READ errorPresented WRITE setErrorPresented NOTIFY stateChanged)
public:
    static inline const QString checkingText = QStringLiteral("Checking…");
    static inline const QString availableText = QStringLiteral("Available");
    static inline const QString noAccountText = QStringLiteral("No Account");
    static inline const QString restrictedText = QStringLiteral("Restricted");
    static inline const QString couldNotDetermineText = QStringLiteral("Could Not Determine");
    static inline const QString temporarilyUnavailableText =
        QStringLiteral("Temporarily Unavailable");

    explicit CloudAccountVM(QObject *parent = nullptr);
    // The account must not be null: the constructor reads its server address and user name at
    // once.
    CloudAccountVM(std::shared_ptr<CloudAccount> account, QObject *parent = nullptr);

    QString serverAddress() const { return m_serverAddress; }
    void setServerAddress(const QString &value);
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    // Asked of the account on each read, not cached, so bindings follow it only when stateChanged
    // is emitted; refresh does that after accountChanged.
    bool signedIn() const { return m_account->isConfigured(); }
    bool busy() const { return m_busy; }
    bool canSignIn() const;
    QString statusText() const { return m_statusText; }
    QString statusDetail() const { return m_statusDetail; }
    QString errorMessage() const { return m_errorMessage; }
    bool errorPresented() const { return m_errorPresented; }
    void setErrorPresented(bool presented);

    // Static, because the text depends on the status alone.
    static QString textFor(CloudAccountStatus status);

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    // Covers the three typed fields and canSignIn; the other properties notify through
    // stateChanged.
    void formChanged();
    void stateChanged();

private:
    void setBusy(bool busy);
    void fail(const QString &message);

    std::shared_ptr<CloudAccount> m_account;
    QString m_serverAddress;
    QString m_userName;
    QString m_password;
    bool m_busy = false;
    QString m_statusText;
    QString m_statusDetail;
    QString m_errorMessage;
    bool m_errorPresented = false;
    // Number of the latest status query; an answer that carries an older number is ignored.
    int m_statusQuery = 0;
};
