#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// A mail ready to be written: recipients, subject and a plain-text body.
struct MailDraft {
    QStringList recipients;
    QString subject;
    QString body;
};

// The mail composer: the desktop's mail program, opened with a draft through a mailto:
// link. The user writes and sends it there; the app learns only whether the hand-over
// worked.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    static std::shared_ptr<MailComposer> createDefault();

    // A mail program is registered for mailto: links.
    virtual bool canSendMail() = 0;
    // Opens the mail program with `draft`; false with `error` set when it could not.
    virtual bool compose(const MailDraft &draft, QString *error) = 0;

    // "mailto:<recipients>?subject=…&body=…", every part percent-encoded, line breaks in
    // the body as %0D%0A.
    static QUrl mailtoUrl(const MailDraft &draft);
};

// Hands the draft to the system URL opener (platform/UrlOpener).
class DesktopMailComposer : public MailComposer {
public:
    bool canSendMail() override;
    bool compose(const MailDraft &draft, QString *error) override;
};
