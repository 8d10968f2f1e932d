/*
 * Turns a support topic into a subject line and shows the feedback mail through the MailView it
 * owns. Whether mail can be sent is settled once, in the constructor, from the deployment's
 * address and the MailComposer service, so that service must be in place before a SupportVM is
 * made. write() opens the view and the view's dismissed signal closes it, both through one setter
 * that keeps the presented flag.
 */
#include "app/SupportVM.h"

#include "platform/DeploymentSettings.h"
#include "platform/LogCategories.h"
#include "platform/MailComposer.h"
#include "platform/Services.h"

#include <QLoggingCategory>

const QString SupportVM::appNameText = QStringLiteral("Owlvana");

namespace {
const QString kQuestionSuffix = QStringLiteral(" Question");
const QString kBugReportSuffix = QStringLiteral(" Bug Report");
const QString kFeatureRequestSuffix = QStringLiteral(" Feature Request");
const QString kNoMailProgram = QStringLiteral("No mail program is set up.");
const QString kNoSupportAddress =
    QStringLiteral("No support address is set up for this installation.");
} // namespace

SupportVM::SupportVM(QObject *parent) : QObject(parent)
{
    const bool hasAddress =
        !DeploymentSettings::value(DeploymentSettings::SupportEmail).trimmed().isEmpty();
    if (!hasAddress)
        qCInfo(lcMail) << "No support address is configured; mail is unavailable";
    const bool hasMailProgram = Services::get<MailComposer>().canSendMail();
    m_canSendMail = hasAddress && hasMailProgram;
    // With both missing, the mail program is the reason given.
    if (!hasMailProgram)
        m_unavailableReason = kNoMailProgram;
    else if (!hasAddress)
        m_unavailableReason = kNoSupportAddress;
    m_mailView.setAppName(appNameText);
    connect(&m_mailView, &MailView::dismissed, this, [this] { setMailViewPresented(false); });
}

QString SupportVM::subjectFor(Topic topic)
{
    switch (topic) {
    case Question:
        return appNameText + kQuestionSuffix;
    case BugReport:
        return appNameText + kBugReportSuffix;
    case FeatureRequest:
        return appNameText + kFeatureRequestSuffix;
    }
    // Only a value outside the three topics gets here; its subject is the bare app name.
    return appNameText;
}

void SupportVM::write(Topic topic)
{
    if (!m_canSendMail)
        return;
    // The subject is handed over before the view is presented, so the mail opens with, say,
    // "Owlvana Bug Report" and not with the previous topic.
    m_mailSubject = subjectFor(topic);
    Q_EMIT mailSubjectChanged();
    m_mailView.setSubject(m_mailSubject);
    setMailViewPresented(true);
    m_mailView.present();
}

void SupportVM::setMailViewPresented(bool presented)
{
    if (presented == m_mailViewPresented)
        return;
    m_mailViewPresented = presented;
    Q_EMIT mailViewPresentedChanged();
}
