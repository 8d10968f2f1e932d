#pragma once

#include "output/MathFinder.h"
#include "output/MathPicture.h"

#include <QColor>
#include <QFont>
#include <QQuickImageProvider>
#include <QString>

class MathEngine;

// Formulas in a bubble's rich text: a formula whose picture is known is an inline image
// (`image://math/...`) sitting on the text's baseline at the text's size and colour; until
// then, and when it fails, its TeX source shows in a muted colour.
namespace BubbleMath {

struct Style {
    QFont font;         // the text's font (its pixel size sets the em)
    QColor color;       // the formulas' colour
    QColor sourceColor; // the TeX source's colour while there is no picture
    bool operator==(const Style &) const = default;
};

// Where a picture sits: the image is `height` pixels high with the formula `top` pixels
// down from its top, so that Qt's rich text puts an image of vertical-align "middle" with
// the formula's baseline on the text's (MathPicture::middleShift).
struct Placement {
    int width = 0;
    int height = 0;
    double top = 0;
};
Placement placement(const MathPicture &picture, const QFont &font);

// The rich text for one formula. A closed formula the engine does not know yet is asked
// for (the engine's `finished` tells when to ask again); an open one never is.
QString html(const MathSpan &span, QStringView source, const Style &style, MathEngine &engine);

// The image address of a picture: key, colour, em size and placement.
QString imageUrl(const QString &key, const Style &style, const Placement &placement);

} // namespace BubbleMath

// Draws `image://math/<key>?...` from the engine's known pictures, at twice the size the
// text asks for so that it stays sharp on dense screens.
class MathImageProvider : public QQuickImageProvider {
public:
    explicit MathImageProvider(MathEngine &engine);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    MathEngine &m_engine;
};
