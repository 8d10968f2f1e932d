#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>

// A formula's picture as MathJax draws it: an SVG in "currentColor", measured in ex, where
// the engine takes one ex as half an em.
struct MathPicture {
    QByteArray svg; // empty: there is no picture (the formula failed)
    double widthEx = 0;
    double heightEx = 0; // everything, from the top to the bottom of the picture
    double depthEx = 0;  // the part below the baseline

    bool isValid() const { return !svg.isEmpty() && widthEx > 0 && heightEx > 0; }

    // Reads the sizes from the SVG's width, height and vertical-align; invalid when they
    // are missing.
    static MathPicture fromSvg(const QByteArray &svg);

    // Sizes in pixels for text whose em is `pixelSize` pixels.
    double width(double pixelSize) const { return widthEx * pixelSize / 2; }
    double height(double pixelSize) const { return heightEx * pixelSize / 2; }
    double depth(double pixelSize) const { return depthEx * pixelSize / 2; }

    // The padding that sets the picture on the baseline of a line of text in `font`, as an
    // inline object with vertical-align middle: above the picture when positive, below it
    // when negative. Qt gives such an object the ascent (height + x / 2) / 2 (x: the font's
    // x-height in whole pixels) and centres it in the line, whose ascent and descent are
    // the larger of the font's and the object's.
    double middleShift(double pixelSize, const QFont &font) const;

    // The picture drawn in `color` at `pixelSize` pixels to the em, `top` pixels down, into
    // a transparent image of `size` pixels.
    QImage image(QSize size, double pixelSize, const QColor &color, double top = 0) const;
};
