/*
 * Keeps the list of bubbles and the row notifications of the Qt model in step. Each change to the
 * list sits between the begin and end calls for its row, and countChanged follows once the model
 * is consistent again. A later edit of a bubble's text travels from its textChanged signal to
 * dataChanged for that row.
 */
#include "shared/BubbleListModel.h"

#include "shared/ChatBubble.h"

int BubbleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_bubbles.size());
}

QVariant BubbleListModel::data(const QModelIndex &index, int role) const
{
    ChatBubble *bubble = m_bubbles.value(index.row());
    // value() yields null for a row outside the list, so such an index gets an empty QVariant.
    if (!bubble || !index.isValid())
        return {};
    switch (role) {
    case BubbleRole:
        return QVariant::fromValue(bubble);
    case TextRole:
        return bubble->text();
    case IsResponseRole:
        return bubble->isResponse();
    default:
        return {};
    }
}

QHash<int, QByteArray> BubbleListModel::roleNames() const
{
    return {{BubbleRole, "bubble"}, {TextRole, "text"}, {IsResponseRole, "isResponse"}};
}

int BubbleListModel::indexOf(const ChatBubble *bubble) const
{
    if (!bubble)
        return -1;
    for (int i = 0; i < m_bubbles.size(); ++i) {
        // Compares identifiers, not text, so two bubbles with the same words stay distinct.
        if (*m_bubbles[i] == *bubble)
            return i;
    }
    return -1;
}

ChatBubble *BubbleListModel::append(const QString &text, bool isResponse)
{
    const int row = int(m_bubbles.size());
    beginInsertRows({}, row, row);
    auto *bubble = new ChatBubble(text, isResponse, this);
    m_bubbles.append(bubble);
    // Bubbles are only appended and removed at the end, so a bubble keeps its row.
    connect(bubble, &ChatBubble::textChanged, this,
            [this, row] { Q_EMIT dataChanged(index(row), index(row), {TextRole}); });
    endInsertRows();
    Q_EMIT countChanged();
    return bubble;
}

void BubbleListModel::removeLast()
{
    if (m_bubbles.isEmpty())
        return;
    const int row = int(m_bubbles.size()) - 1;
    beginRemoveRows({}, row, row);
    ChatBubble *bubble = m_bubbles.takeLast();
    endRemoveRows();
    // Deletion waits for the event loop, so handlers of the signals sent here can still hold the
    // pointer.
    bubble->deleteLater();
    Q_EMIT countChanged();
}
