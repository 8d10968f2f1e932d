#pragma once

#include <QString>

// The system text of every request that carries one. The apostrophe in "user’s" is
// U+2019, not U+0027.
inline const QString &systemMessage()
{
    static const QString text = QString::fromUtf8(
        "You are a helpful tutoring assistant. Deliver detailed, clear, concise, and informative "
        "content based on the user\u2019s prompt. Avoid conversational fillers. Focus exclusively "
        "on providing the requested content. Respond with the answer and a detailed explanation.");
    return text;
}
