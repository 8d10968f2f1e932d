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

} // namespace QuestionPhoto
