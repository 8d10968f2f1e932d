#pragma once

#include "shared/TutoringMode.h"

#include <QObject>
#include <QQmlEngine>
#include <QUuid>

// One message of a conversation. A reference type: the provider writes the streaming
// answer into the same instance the conversation list holds. Bubbles are equal when
// their identifiers are.
class ChatBubble : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Bubbles are made by the answer session")
    Q_PROPERTY(QString id READ idString CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(bool isResponse READ isResponse CONSTANT FINAL)
    // The answer stopped before it was whole (the model cut it short, or the stream failed).
    Q_PROPERTY(bool incomplete READ isIncomplete NOTIFY incompleteChanged FINAL)
    // A question whose request failed: no answer came for it (yet).
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged FINAL)
    // A question's tutoring mode as the tag its bubble shows ("" for an ordinary question).
    Q_PROPERTY(QString tag READ tag CONSTANT FINAL)
public:
    ChatBubble(const QString &text, bool isResponse, QObject *parent = nullptr);

    QUuid id() const { return m_id; }
    QString idString() const { return m_id.toString(QUuid::WithoutBraces); }
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isResponse() const { return m_isResponse; }
    bool isIncomplete() const { return m_incomplete; }
    void setIncomplete(bool incomplete);
    bool failed() const { return m_failed; }
    void setFailed(bool failed);
    // Set once, when the question is asked.
    TutoringMode::Mode tutoringMode() const { return m_mode; }
    void setTutoringMode(TutoringMode::Mode mode) { m_mode = mode; }
    QString tag() const { return TutoringMode::title(m_mode); }
    // A follow-up chip's question: it is about the answer before it.
    bool asksAboutPrevious() const { return m_asksAboutPrevious; }
    void setAsksAboutPrevious(bool asks) { m_asksAboutPrevious = asks; }

    bool operator==(const ChatBubble &other) const { return m_id == other.m_id; }

Q_SIGNALS:
    void textChanged();
    void incompleteChanged();
    void failedChanged();

private:
    const QUuid m_id;
    QString m_text;
    const bool m_isResponse;
    bool m_incomplete = false;
    bool m_failed = false;
    TutoringMode::Mode m_mode = TutoringMode::Answer;
    bool m_asksAboutPrevious = false;
};

inline size_t qHash(const ChatBubble &bubble, size_t seed = 0)
{
    return qHash(bubble.id(), seed);
}
