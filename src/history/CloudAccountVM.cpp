/*
 * Connects a shared CloudAccount to the form and status shown to the user. The setters store typed
 * text and emit formChanged; signIn and signOut pass the work to the account and complete in
 * callbacks, with m_busy set in between. Account changes lead back to refresh, which asks for the
 * status again and numbers its queries so that only the latest answer is shown.
 */
#include "history/CloudAccountVM.h"

#include "platform/Services.h"

#include <QUrl>

CloudAccountVM::CloudAccountVM(QObject *parent)
    : CloudAccountVM(Services::shared<CloudAccount>(), parent)
{
}

CloudAccountVM::CloudAccountVM(std::shared_ptr<CloudAccount> account, QObject *parent)
    : QObject(parent), m_account(std::move(account))
{
    m_serverAddress = m_account->serverUrl().toString();
    m_userName = m_account->userName();
    connect(m_account.get(), &CloudAccount::accountChanged, this, &CloudAccountVM::refresh);
    refresh();
}

QString CloudAccountVM::textFor(CloudAccountStatus status)
{
    switch (status) {
    case CloudAccountStatus::Available:
        return availableText;
    case CloudAccountStatus::NoAccount:
        return noAccountText;
    case CloudAccountStatus::Restricted:
        return restrictedText;
    case CloudAccountStatus::TemporarilyUnavailable:
        return temporarilyUnavailableText;
    case CloudAccountStatus::CouldNotDetermine:
        break;
    }
    // CouldNotDetermine breaks out of the switch to here, as would a value outside the
    // enumerators.
    return couldNotDetermineText;
}

void CloudAccountVM::setServerAddress(const QString &value)
{
    if (m_serverAddress == value)
        return;
    m_serverAddress = value;
    Q_EMIT formChanged();
}

void CloudAccountVM::setUserName(const QString &value)
{
    if (m_userName == value)
        return;
    m_userName = value;
    Q_EMIT formChanged();
}

void CloudAccountVM::setPassword(const QString &value)
{
    if (m_password == value)
        return;
    m_password = value;
    Q_EMIT formChanged();
}

bool CloudAccountVM::canSignIn() const
{
    // A server or user name of blanks counts as empty, but the password is not trimmed, since
    // blanks may belong to it.
    return !m_busy && !m_serverAddress.trimmed().isEmpty() && !m_userName.trimmed().isEmpty() &&
           !m_password.isEmpty();
}

void CloudAccountVM::setErrorPresented(bool presented)
{
    if (m_errorPresented == presented)
        return;
    m_errorPresented = presented;
    Q_EMIT stateChanged();
}

void CloudAccountVM::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT stateChanged();
    // canSignIn depends on m_busy yet notifies through formChanged, so stateChanged alone would
    // leave its bindings stale.
    Q_EMIT formChanged();
}

void CloudAccountVM::fail(const QString &message)
{
    m_errorMessage = message;
    m_errorPresented = true;
    Q_EMIT stateChanged();
}

void CloudAccountVM::signIn()
{
    if (!canSignIn())
        return;
    setBusy(true);
    // An address typed without a scheme means HTTPS.
    QString address = m_serverAddress.trimmed();
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("https://"));
    const QUrl url(address);
    m_account->signIn(url, m_userName, m_password, this, [this](bool ok, const QString &error) {
        setBusy(false);
        if (!ok)
            return fail(error);
        // Reached on success only: after a failed attempt the password stays in the form for
        // another try.
        setPassword(QString());
        m_serverAddress = m_account->serverUrl().toString();
        m_userName = m_account->userName();
        Q_EMIT formChanged();
        Q_EMIT stateChanged();
    });
}

void CloudAccountVM::signOut()
{
    setBusy(true);
    m_account->signOut(this, [this](bool ok, const QString &error) {
        setBusy(false);
        setPassword(QString());
        Q_EMIT stateChanged();
        if (!ok)
            fail(error);
    });
}

void CloudAccountVM::refresh()
{
    // With queries 4 and 5 both open, m_statusQuery is 5, so the answer to 4 is dropped however
    // late it comes.
    const int query = ++m_statusQuery;
    m_statusText = checkingText;
    m_statusDetail.clear();
    Q_EMIT stateChanged();
    m_account->accountStatus(this, [this, query](const CloudAccount::StatusResult &result) {
        if (query != m_statusQuery)
            return; // a newer check is running
        m_statusText = textFor(result.status);
        m_statusDetail = result.error.value_or(QString());
        Q_EMIT stateChanged();
    });
}
