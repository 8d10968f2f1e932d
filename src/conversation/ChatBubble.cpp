/*
 * Holds a bubble's text and signals a change only when the new text differs from the old.
 */
#include "conversation/ChatBubble.h"

ChatBubble::ChatBubble(const QString &text, bool isResponse, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_text(text), m_isResponse(isResponse)
{
}

void ChatBubble::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}
