#pragma once

#include <QByteArray>
#include <QString>

// The history search rule: the lower-cased prompt contains the lower-cased search text,
// or, failing that, the lower-cased response (the stored Markdown) does. Lower-casing is
// QString::toLower (locale-independent); nothing is trimmed or folded. A missing field
// never matches.
//
// Texts are kept lower-cased in UTF-8: a byte substring of valid UTF-8 is exactly a
// character substring, and it halves the memory of a large history.
struct SearchableText {
    QByteArray prompt; // empty with hasPrompt false when the record has none
    QByteArray response;
    bool hasPrompt = false;
    bool hasResponse = false;

    static SearchableText from(const std::optional<QString> &prompt,
                               const std::optional<QString> &response);
    bool matches(const QByteArray &loweredNeedle) const;
};

QByteArray loweredNeedle(const QString &searchText);
