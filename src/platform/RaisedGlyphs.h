#pragma once

#include <QImage>
#include <QLineF>
#include <QList>
#include <QRect>
#include <QString>

// Marks that sit high on a line of printed maths: a typeset power ("x²", "2³"), a typed
// caret ("2^5") and an asterisk ("4 * 3"). The recognition models have no superscript
// digits and no caret, so a power is read inline ("x2", "23") or as punctuation ("x?"), a
// caret as a digit or a quote ("275", "2“5"), and a raised asterisk sometimes as a digit
// ("443"). A word's glyphs are measured against the line's baseline and written the way a
// student types them: "x^2", "2^5", "4*3".
//
// Only where the context leaves no doubt: a raised glyph counts only right after a digit,
// a closing bracket or a one-letter variable ("x", not the "s" of "students'"); between two
// such operands it is an operator (a caret when only the top of its middle columns has
// ink, else an asterisk); after one, at the end of the operand, it starts a power. Quotes,
// apostrophes and degree signs are left as they are.
namespace RaisedGlyphs {

struct Glyph {
    QString text; // the engine's reading
    QRect box;    // in the picture's pixels
};

// Where the line lies: its baseline (through the glyphs' feet) and the height of its
// capitals and digits above the baseline, in the picture's pixels.
struct LineGeometry {
    QLineF baseline;
    int capHeight = 0;
};

// Whether `glyph` sits high on `line`: its foot a third of a capital's height or more
// above the baseline, and it is at most three quarters of a capital's height tall.
bool isRaised(const Glyph &glyph, const LineGeometry &line);

// A power the engine read as punctuation ("x?"), to be read again on its own.
struct UnreadPower {
    QRect box;        // its glyphs, in the picture's pixels
    QString original; // the engine's reading of them
};

// A word as a student would type it. Each power still to be read stands as `unread`
// in `text`, in the order of `unreadPowers`.
struct Written {
    QString text;
    QList<UnreadPower> unreadPowers;
};
inline const QString unread = QStringLiteral("\u2047");

// The words on either side of a word on its line (empty: none).
struct Neighbours {
    QString before;
    QString after;
};

// The word of `glyphs` written out; `grey` (8-bit grey, the picture the boxes refer to)
// tells carets from asterisks.
Written written(const QList<Glyph> &glyphs, const LineGeometry &line, const QImage &grey,
                const Neighbours &neighbours = {});

// `word`'s powers filled in with their second readings, one per unread power, in order:
// "^" and the reading where it is letters or digits, else the engine's first reading as it
// was (a degree sign, a quote).
QString filledIn(const Written &word, const QStringList &readings);

// Whether the glyph in `box` of `grey` is shaped like a caret: in its middle columns only
// its upper part has ink (the apex), where an asterisk's hub and arms reach nearly to its
// foot.
bool isCaretShaped(const QImage &grey, const QRect &box);

} // namespace RaisedGlyphs
