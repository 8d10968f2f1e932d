/*
 * Turns a draft into a percent-encoded mailto: URL and hands it to the UrlOpener service, whose
 * answer decides success.
 */
#include "platform/MailComposer.h"

#include "platform/Services.h"
#include "platform/UrlOpener.h"

namespace {
const QString kNoMailProgram = QStringLiteral("No mail program could be opened.");

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}
} // namespace

QUrl MailComposer::mailtoUrl(const MailDraft &draft)
{
    QByteArray url("mailto:");
    QByteArrayList recipients;
    // The @ stays literal, but a comma inside an address becomes %2C, so it can't be taken for the
    // separators that join() adds.
    for (const QString &recipient : draft.recipients)
        recipients.append(QUrl::toPercentEncoding(recipient, "@"));
    url += recipients.join(',');
    QString body = draft.body;
    // Reducing to \n first keeps an existing \r\n from becoming \r\r\n.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    url += "?subject=" + encoded(draft.subject) + "&body=" + encoded(body);
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

bool DesktopMailComposer::canSendMail()
{
    return Services::get<UrlOpener>().canOpen(QUrl(QStringLiteral("mailto:")));
}

bool DesktopMailComposer::compose(const MailDraft &draft, QString *error)
{
    if (Services::get<UrlOpener>().open(mailtoUrl(draft)))
        return true;
    if (error)
        *error = kNoMailProgram;
    return false;
}
