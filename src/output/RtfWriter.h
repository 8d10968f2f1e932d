#pragma once

#include <QByteArray>

class QTextDocument;

// Writes styled text as Rich Text Format that word processors open with its structure:
// headings (as "heading N" styles with outline levels), bold, italic, underline,
// strike-through, font sizes, monospace runs, colours, lists (a list table with bullets or
// numbers), tables with cell borders, and links (HYPERLINK fields). Every character
// outside ASCII is written as \uN with a "?" or code-page fallback, so nothing is lost.
namespace RtfWriter {

QByteArray write(const QTextDocument &document);

} // namespace RtfWriter
