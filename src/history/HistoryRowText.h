#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The two texts a history row shows, in one byte array. The title is the start of the
// prompt, whose lower-cased form the search index keeps anyway (HistorySearchIndex::fold()):
// it is kept as the units where it differs from that form (mostly a few capitals), or as
// UTF-8 when that is shorter. The preview follows as UTF-8.
class HistoryRowText {
public:
    // Longer titles are cut (three UTF-8 bytes a unit must fit 16 bits); rows cut theirs at 300.
    static constexpr qsizetype kMaxTitleUnits = 0xffff / 3;

    HistoryRowText() = default;
    // `foldedPrompt` is the folded text `title` was cut from, or empty when it was not cut
    // from one (e.g. the dots of a missing prompt).
    HistoryRowText(const QString &title, QByteArrayView foldedPrompt, const QString &preview);

    // `foldedPrompt` must be the one it was made with.
    QString title(QByteArrayView foldedPrompt) const;
    QString preview() const;
    // Whether the title is kept as its differences from the folded prompt.
    bool titleFromPrompt() const;

private:
    qsizetype previewOffset() const;

    QByteArray m_bytes;
};
