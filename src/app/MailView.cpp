/*
 * Fills a mail draft from the support address, subject and diagnostics, passes it to the mail
 * composer and publishes how that went.
 */
#include "app/MailView.h"

#include "app/SupportDiagnostics.h"
#include "platform/DeploymentSettings.h"
#include "platform/LogCategories.h"
#include "platform/MailComposer.h"
#include "platform/Services.h"

#include <QLoggingCategory>

void MailView::setAppName(const QString &name)
{
    if (name == m_appName)
        return;
    m_appName = name;
    Q_EMIT appNameChanged();
}

void MailView::setSubject(const QString &subject)
{
    if (subject == m_subject)
        return;
    m_subject = subject;
    Q_EMIT subjectChanged();
}

void MailView::present()
{
    MailDraft draft;
    draft.recipients = {DeploymentSettings::value(DeploymentSettings::SupportEmail)};
    draft.subject = m_subject;
    draft.body = SupportDiagnostics::mailBody(m_appName);
    QString error;
    if (Services::get<MailComposer>().compose(draft, &error)) {
        m_result = Result::HandedOver;
        // An error from an earlier attempt must not linger beside a successful result.
        m_errorString.clear();
    } else {
        m_result = Result::Failed;
        m_errorString = error;
        qCWarning(lcMail).noquote() << error;
    }
    // Result and error text share this signal, so both are set before it. The dismissal comes
    // last, so its handlers can already read the outcome.
    Q_EMIT resultChanged();
    Q_EMIT dismissed();
}
