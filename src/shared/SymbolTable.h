#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The app's symbols. Screens name a symbol the way the platform's symbol catalogue does
// ("xmark", "speaker.wave.3", …); this table maps each name to a vendored SVG from the
// Lucide icon set (shared/icons, ISC licence) and says how to draw it.
enum class SymbolStyle {
    Outline,      // strokes only, as drawn in the icon set
    Filled,       // every outline filled with the colour as well (play, stop, bubbles)
    FilledShapes, // closed shapes (rect, circle, ellipse, polygon) filled, paths stroked
    Knockout,     // a filled disc with the icon cut out of it ("….circle.fill")
};

struct SymbolEntry {
    const char *name;     // the symbol name the screens use
    const char *iconFile; // base name of the SVG in shared/icons
    SymbolStyle style;
};

namespace SymbolTable {

// Every entry, sorted by name.
const QList<SymbolEntry> &entries();

// The entry for `name`, or nullptr for a name the table does not know.
const SymbolEntry *find(const QString &name);

// Resource path of an icon file: ":/Owlvana/shared/icons/<file>.svg".
QString iconPath(const QString &iconFile);

// Line weights, as multiples of the icon set's 2-unit stroke.
enum class Weight { Regular, Medium, Semibold, Bold };
Weight weightFromName(const QString &name);

// Draws `name` in `color` into a transparent image of `size` pixels (the icon keeps its
// square aspect ratio and is centred). An unknown name draws nothing and gives a null image.
QImage render(const QString &name, const QColor &color, const QSize &size,
              Weight weight = Weight::Regular);

// The SVG text of an entry with the colour and weight applied (for tests and tooling).
QByteArray tintedSvg(const SymbolEntry &entry, const QColor &color, Weight weight);

} // namespace SymbolTable
