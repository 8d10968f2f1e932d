#pragma once

#include <QList>
#include <QTextDocument>

class PdfDocument;

// Laying styled text out on PDF pages. The text is laid out once as one long column of
// the frame's width; each page then shows a slice of it that ends above the first line
// that would cross the frame's bottom, so every line is drawn (and enters the text layer)
// on exactly one page, whole. Code blocks wrap inside the frame; each wrapped part of a
// code line carries a continuation mark in the left margin (drawn, not text).
namespace PdfPages {

struct Slice {
    qreal top = 0;
    qreal bottom = 0;
};

// Code blocks may wrap (anywhere, when a word is wider than the frame).
void letCodeWrap(QTextDocument &document);

// The slices of a laid-out document for frames `frameHeight` high.
QList<Slice> slices(QTextDocument &document, qreal frameHeight);

// Draws the document on `device`, one page per slice, each with its origin at
// (`margin`, `margin`) of the page. False when the painter or a new page fails.
bool draw(QTextDocument &document, PdfDocument &device, const QSizeF &frame);

} // namespace PdfPages
