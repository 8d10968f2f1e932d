/*
 * Packs a row's title and preview into one byte array and reads them back. The constructor
 * compares the two title forms by size and keeps the smaller, and the readers branch on the kind
 * byte to find where each text starts. A title kept as differences can only be rebuilt with the
 * folded prompt it was made from, which is not stored here.
 */
#include "history/HistoryRowText.h"

#include "history/HistorySearch.h"

#include <QList>
#include <cstring>

// Layout: one kind byte, then
//   kind kLiteral:    quint16 title bytes, the title in UTF-8;
//   kind kFromPrompt: quint16 title units, quint16 differences, each a quint16 position and
//                     the quint16 unit there;
// then the preview in UTF-8 to the end.
namespace {
enum Kind : char { kLiteral = 0, kFromPrompt = 1 };
constexpr qsizetype kHeader = 1 + 2;
constexpr qsizetype kDifference = 4;

void appendU16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    // The uchar casts keep bytes from 0x80 up from being sign-extended into the other half.
    return quint16(uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8);
}
} // namespace

HistoryRowText::HistoryRowText(const QString &title, QByteArrayView foldedPrompt,
                               const QString &preview)
{
    const QString cut = title.left(kMaxTitleUnits);
    const QByteArray previewUtf8 = preview.toUtf8();
    const QByteArray titleUtf8 = cut.toUtf8();
    // The differences from the folded prompt, unless they would take more room than UTF-8.
    QList<qsizetype> differences;
    // The kind byte and title length are in both forms, so only the rest is compared: for 20 ASCII
    // letters, 4 differences take 18 bytes and pass, a fifth makes 22 and fails.
    const auto smaller = [&] { return 2 + differences.size() * kDifference < titleUtf8.size(); };
    const QString folded = HistorySearchIndex::unfold(foldedPrompt, cut.size());
    // Differences are found by position, so both texts need the same length; an empty folded
    // prompt or an empty title ends up literal.
    bool fromPrompt = folded.size() == cut.size() && smaller();
    for (qsizetype i = 0; fromPrompt && i < cut.size(); ++i) {
        if (folded.at(i) != cut.at(i)) {
            differences.append(i);
            fromPrompt = smaller();
        }
    }

    if (fromPrompt) {
        m_bytes.reserve(kHeader + 2 + differences.size() * kDifference + previewUtf8.size());
        m_bytes.append(char(kFromPrompt));
        appendU16(m_bytes, quint16(cut.size()));
        appendU16(m_bytes, quint16(differences.size()));
        for (const qsizetype i : std::as_const(differences)) {
            appendU16(m_bytes, quint16(i));
            appendU16(m_bytes, cut.at(i).unicode());
        }
    } else {
        m_bytes.reserve(kHeader + titleUtf8.size() + previewUtf8.size());
        m_bytes.append(char(kLiteral));
        appendU16(m_bytes, quint16(titleUtf8.size()));
        m_bytes.append(titleUtf8);
    }
    m_bytes.append(previewUtf8);
}

bool HistoryRowText::titleFromPrompt() const
{
    return !m_bytes.isEmpty() && m_bytes.at(0) == kFromPrompt;
}

qsizetype HistoryRowText::previewOffset() const
{
    // Zero lets preview() slice a default-constructed row into an empty string.
    if (m_bytes.isEmpty())
        return 0;
    // With 2 differences the preview starts at 3 + 2 + 2 * 4 = 13.
    if (titleFromPrompt())
        return kHeader + 2 + u16At(m_bytes, kHeader) * kDifference;
    return kHeader + u16At(m_bytes, 1);
}

QString HistoryRowText::title(QByteArrayView foldedPrompt) const
{
    if (m_bytes.isEmpty())
        return {};
    if (!titleFromPrompt())
        return QString::fromUtf8(QByteArrayView(m_bytes).sliced(kHeader, u16At(m_bytes, 1)));
    QString title = HistorySearchIndex::unfold(foldedPrompt, u16At(m_bytes, 1));
    const quint16 differences = u16At(m_bytes, kHeader);
    QChar *units = title.data();
    for (quint16 d = 0; d < differences; ++d) {
        const qsizetype at = kHeader + 2 + d * kDifference;
        const quint16 position = u16At(m_bytes, at);
        // A shorter folded prompt unfolds to fewer units, so positions past its end are skipped.
        if (position < title.size())
            units[position] = QChar(u16At(m_bytes, at + 2));
    }
    return title;
}

QString HistoryRowText::preview() const
{
    return QString::fromUtf8(QByteArrayView(m_bytes).sliced(previewOffset()));
}
