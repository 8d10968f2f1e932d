#include "shared/ChatBubble.h"

ChatBubble::ChatBubble(const QString &text, bool isResponse, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_text(text), m_isResponse(isResponse)
{
}

void ChatBubble::setText(const QString &text)
{
    const bool changed = text != m_text;
    // Equal text still takes the caller's storage, so a tightened copy replaces a loose one.
    m_text = text;
    if (changed)
        Q_EMIT textChanged();
}

void ChatBubble::setIncomplete(bool incomplete)
{
    if (incomplete == m_incomplete)
        return;
    m_incomplete = incomplete;
    Q_EMIT incompleteChanged();
}

void ChatBubble::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}
