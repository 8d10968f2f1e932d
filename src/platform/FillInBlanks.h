#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Fill-in blanks on a photographed question: a run of typed underscores or a drawn line
// where the student is to write. Text recognition reads neither as text (it drops them,
// and with them the gap's meaning), so they are found in the picture itself, in the gaps
// between a line's words, and put back as one `text` each.
namespace FillInBlanks {

// What a blank becomes in the recognised text.
inline const QString text = QStringLiteral("_____");

struct Span {
    int start = 0; // first and last column of the blank's line
    int end = 0;
};

// The longest blank in `grey` (8-bit grey) between columns `x0` and `x1` of the text line
// whose box runs from row `top` to row `bottom`: a dark run at least 1.5 line heights long
// on one row between the line's middle and a little under its box, with no text above it.
// Nothing when there is none.
std::optional<Span> find(const QImage &grey, int x0, int x1, int top, int bottom);

// Whether a recognised word is itself a blank (two or more underscores, nothing else).
bool isBlankWord(const QString &word);

} // namespace FillInBlanks
