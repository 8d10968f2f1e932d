/*
 * Presents a conversation to Qt views as a flat list that grows and shrinks at its end. append()
 * returns the new bubble so that the caller can go on writing into it, and the views hear of each
 * text change through the model.
 */
#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

class ChatBubble;

// The conversation in display order, for the screen's list. Owns its bubbles.
class BubbleListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the answer session")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { BubbleRole = Qt::UserRole + 1, TextRole, IsResponseRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_bubbles.size()); }
    // Gives null for an index out of range, negative ones included.
    ChatBubble *at(int index) const { return m_bubbles.value(index); }
    ChatBubble *last() const { return m_bubbles.isEmpty() ? nullptr : m_bubbles.last(); }
    int indexOf(const ChatBubble *bubble) const;
    // Refers to the live list, so don't append or remove while iterating over it.
    const QList<ChatBubble *> &bubbles() const { return m_bubbles; }

    ChatBubble *append(const QString &text, bool isResponse);
    void removeLast();

Q_SIGNALS:
    void countChanged();

private:
    QList<ChatBubble *> m_bubbles;
};
