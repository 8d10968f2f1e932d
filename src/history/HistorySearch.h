#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// The lower-cased search text, with the byte and trigram summary that lets most records be
// ruled out without reading their texts.
struct SearchNeedle {
    QByteArray text;
    std::array<quint64, 4> bytes{};
    std::array<quint64, 32> trigrams{};

    static SearchNeedle from(const QString &searchText);
    bool isEmpty() const { return text.isEmpty(); }
};

// The history search rule: the lower-cased prompt contains the lower-cased search text,
// or, failing that, the lower-cased response (the stored Markdown) does. Lower-casing is
// QString::toLower (locale-independent); nothing is trimmed or folded. A missing field
// never matches.
//
// Texts are kept lower-cased in UTF-8: a byte substring of valid UTF-8 is exactly a
// character substring, and it halves the memory of a large history. Beside them a record
// keeps which bytes and which (hashed) three-byte sequences its texts contain: a text can
// only contain the search text if it contains all of its bytes and trigrams, so a record
// missing one of them is skipped without a substring search. For a one-byte search text
// the byte set alone is the answer.
struct SearchableText {
    QByteArray prompt; // empty with hasPrompt false when the record has none
    QByteArray response;
    bool hasPrompt = false;
    bool hasResponse = false;
    std::array<quint64, 4> bytes{};
    std::array<quint64, 32> trigrams{};

    static SearchableText from(const std::optional<QString> &prompt,
                               const std::optional<QString> &response);
    bool matches(const SearchNeedle &needle) const;
};
