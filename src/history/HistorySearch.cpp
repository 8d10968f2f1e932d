#include "history/HistorySearch.h"

#include <optional>

SearchableText SearchableText::from(const std::optional<QString> &prompt,
                                    const std::optional<QString> &response)
{
    SearchableText text;
    if (prompt) {
        text.prompt = prompt->toLower().toUtf8();
        text.hasPrompt = true;
    }
    if (response) {
        text.response = response->toLower().toUtf8();
        text.hasResponse = true;
    }
    return text;
}

bool SearchableText::matches(const QByteArray &needle) const
{
    return (hasPrompt && prompt.contains(needle)) || (hasResponse && response.contains(needle));
}

QByteArray loweredNeedle(const QString &searchText)
{
    return searchText.toLower().toUtf8();
}
