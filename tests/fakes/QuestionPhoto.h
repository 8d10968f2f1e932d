#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

// Pictures of questions drawn at test time, from clean scans to phone-photo-like shots.
namespace QuestionPhoto {

struct Line {
    QString text;
    QPointF baseline; // left end of the baseline, in pixels
    int pixelSize = 40;
};

inline QFont font(int pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    return f;
}

// Dark lines of text on white.
inline QImage page(QSize size, const QList<Line> &lines)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(20, 20, 20));
    for (const Line &line : lines) {
        p.setFont(font(line.pixelSize));
        p.drawText(line.baseline, line.text);
    }
    return image;
}

// Like a phone photo of a printed page: paper lit unevenly from one corner, the text a
// little turned and blurred, sensor noise over everything. Deterministic for a seed.
inline QImage photo(QSize size, const QList<Line> &lines, qreal degrees, quint32 seed = 7)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor(236, 232, 222));
    light.setColorAt(1, QColor(150, 146, 140));
    p.fillRect(image.rect(), light);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.rotate(degrees);
    p.translate(-size.width() / 2.0, -size.height() / 2.0);
    p.setPen(QColor(45, 42, 48));
    for (const Line &line : lines) {
        p.setFont(font(line.pixelSize));
        p.drawText(line.baseline, line.text);
    }
    p.end();
    // Soften like a slightly out-of-focus lens, then add noise.
    image = image.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(41)) - 20;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                          qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

// Where the default crop window of a 390 x 844-point viewfinder (346 x 173 points, centred
// 44 points above the middle) falls on an upright photo of `size` that fills the
// viewfinder, centred, its overflow cut off.
inline QRectF defaultWindowOn(QSize size)
{
    const QSizeF view(390, 844);
    const QRectF window(22, 291.5, 346, 173);
    const double s = view.width() / view.height() < double(size.width()) / size.height()
                         ? size.height() / view.height()
                         : size.width() / view.width();
    return QRectF(size.width() / 2.0 + s * (window.left() - view.width() / 2),
                  size.height() / 2.0 + s * (window.top() - view.height() / 2), s * window.width(),
                  s * window.height());
}

// The two lines of the question a worksheet photo holds under the default crop window.
inline const QStringList worksheetQuestion = {QStringLiteral("A train travels 120 km in 2 hours."),
                                              QStringLiteral("What is its average speed?")};
// Text of the same worksheet outside the window: a heading above it, the next question below.
inline const QStringList worksheetOutside = {QStringLiteral("Homework sheet 7"),
                                             QStringLiteral("Name three renewable sources.")};

// A phone photo (see photo()) of a worksheet, `size` upright: the question of
// worksheetQuestion inside the default crop window, other text above and below it.
inline QImage worksheetPhoto(QSize size, quint32 seed = 7)
{
    const QRectF w = defaultWindowOn(size);
    const int textSize = qRound(w.height() * 0.085);
    const qreal left = w.left() + w.width() * 0.06;
    return photo(size,
                 {Line{worksheetOutside[0], {left, w.top() - w.height() * 0.6}, textSize},
                  Line{worksheetQuestion[0], {left, w.top() + w.height() * 0.38}, textSize},
                  Line{worksheetQuestion[1], {left, w.top() + w.height() * 0.68}, textSize},
                  Line{worksheetOutside[1], {left, w.bottom() + w.height() * 0.7}, textSize}},
                 0.8, seed);
}

} // namespace QuestionPhoto
