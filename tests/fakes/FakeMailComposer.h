#pragma once

#include "platform/MailComposer.h"

#include <QList>

// Records the drafts it is given; `canSend` says whether a mail program "exists".
class FakeMailComposer : public MailComposer {
public:
    bool canSend = true;
    QString failWith; // compose fails with this error when set
    QList<MailDraft> composed;

    bool canSendMail() override { return canSend; }
    bool compose(const MailDraft &draft, QString *error) override
    {
        if (!failWith.isEmpty()) {
            if (error)
                *error = failWith;
            return false;
        }
        composed.append(draft);
        return true;
    }
};
