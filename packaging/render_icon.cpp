// Renders an SVG into square PNGs at build time: render_icon <in.svg> <size>:<out.png>...
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Loads the SVG once and draws it afresh for each target, in order. The first failure ends the
// run, keeping PNGs already written: status 2 for bad arguments, 1 for a failed read or write.
int main(int argc, char *argv[])
{
    // Raster painting into an image: no display and no platform plugin needed.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: render_icon <in.svg> <size>:<out.png>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (const QString &target : arguments.mid(2)) {
        // Splits at the first colon, so the path may contain more: "64:out.png" gives colon 2,
        // size 64. A missing or leading colon leaves ok false.
        const qsizetype colon = target.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int size = colon > 0 ? target.left(colon).toInt(&ok) : 0;
        if (!ok || size <= 0) {
            std::fprintf(stderr, "render_icon: bad target %s\n", qPrintable(target));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString path = target.mid(colon + 1);
        // The explicit format makes the path's extension irrelevant.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
