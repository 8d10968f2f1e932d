#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A small reader for Rich Text Format that recovers the document's text: paragraphs, tabs,
// table cells, list markers and every character, whether written as \'hh in the document's
// code page or as \uN (with its \ucN fallback skipped). Fonts, colours, styles, pictures,
// fields' instructions, headers, footers and every \* destination are skipped.
//
// The reader never recurses and never allocates more than a small multiple of its input:
// group nesting is limited to MaxDepth, and \bin data is skipped within the input.
namespace RtfReader {

constexpr int MaxDepth = 256;

// The document's text, or no value when the data is not RTF (no "{\rtf" at the start) or
// nests groups deeper than MaxDepth. A document cut short ends where its data ends.
std::optional<QString> plainText(const QByteArray &rtf);

} // namespace RtfReader
