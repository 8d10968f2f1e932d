#pragma once

#include <QTextDocument>
#include <QTextFormat>

class MathEngine;

// Formulas in exported styled text: each TeX formula that the imported document still
// shows as source (outside code) becomes an inline object that draws the formula's
// picture as vector paths, its baseline on the text's. A formula TeX cannot read stays
// source. The document keeps the TeX of each object (`texOf`) for formats that want it.
namespace MathTextObject {

// The object type of formulas in a QTextDocument.
constexpr int kObjectType = 0x1000 + 21; // QTextFormat::UserObject + 21
// The format properties that hold a formula's source (with its delimiters) and its key.
constexpr int kSourceProperty = 0x100000 + 21; // QTextFormat::UserProperty + 21
constexpr int kKeyProperty = 0x100000 + 22;

// Replaces the formulas of `document` and installs the object that draws them (owned by
// the document). Returns how many formulas became pictures. The engine is `engine`, or the
// shared one, which a document without formulas never starts.
int replaceFormulas(QTextDocument &document, MathEngine *engine = nullptr);

// The RTF picture of a formula object (a PNG at twice its size, with its TeX as the
// picture's description), or nothing when `format` is no formula the shared engine knows.
QByteArray rtfPicture(const QTextCharFormat &format);

} // namespace MathTextObject
