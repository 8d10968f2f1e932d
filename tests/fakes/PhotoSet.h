#pragma once

// The project's own photo set: printed questions the way students photograph them, drawn
// at run time (nothing is stored), each with its true text. Seven kinds of question (prose,
// arithmetic and powers, chemistry, a fill-in blank, lettered options, two columns, typeset
// superscripts), five
// fonts and sizes, and per photo a tilt of up to ±3°, blur, sensor noise and uneven light;
// a few are turned by 90° or 180°. The same seed gives the same set.

#include "fakes/EditDistance.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <cmath>

namespace PhotoSet {

struct Photo {
    QString name;
    QImage image;
    QString text; // the true lines, joined with "\n"
};

// Lines of one question; a line with a tab is two columns (left, right).
inline const QList<QStringList> &questions()
{
    static const QList<QStringList> set = {
        {"1. A train travels 120 km in 2 hours.", "What is its average speed?"},
        {"Simplify: 2^5 - 4 * 3", "Show every step of your working."},
        {"Balance the equation:", "H2 + O2 -> H2O", "How many moles of CO2 form?"},
        {"Fill in the blank:", "The capital of Kenya is _____.", "Water boils at _____ degrees."},
        {"Which planet is the largest?", "A) Mars   B) Jupiter", "C) Venus   D) Earth"},
        {"Match each country with its capital.", "a. Kenya\t1. Paris", "b. France\t2. Nairobi",
         "c. Peru\t3. Lima"},
        {"Solve for x: 3x + 7 = 25", "Then check your answer."},
        {"Explain why the sky looks blue", "during the day and red at sunset."},
        {"Evaluate x² + 3x when x = 4.", "Then work out 2³ × 5."},
    };
    return set;
}

struct Style {
    QString family;
    int pixelSize;
    bool bold;
};

inline const QList<Style> &styles()
{
    static const QList<Style> set = {
        {"DejaVu Sans", 44, false}, {"DejaVu Serif", 40, false},     {"Noto Sans", 36, false},
        {"Noto Serif", 48, false},  {"DejaVu Sans Mono", 34, false},
    };
    return set;
}

// Draws one photo: paper under uneven light, the lines, a tilt, then blur and noise.
inline QImage draw(const QStringList &lines, const Style &style, double tilt, int blur, int noise,
                   quint32 seed)
{
    QFont font(style.family);
    font.setPixelSize(style.pixelSize);
    font.setBold(style.bold);
    const int lineHeight = int(style.pixelSize * 1.9);
    const QSize size(1600, 160 + lineHeight * int(lines.size()));
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    {
        QPainter p(&image);
        QLinearGradient light(0, 0, size.width() * random.bounded(1.0), size.height());
        const int bright = 225 + int(random.bounded(25));
        const int dim = 130 + int(random.bounded(70));
        light.setColorAt(0, QColor(bright, bright - 4, bright - 12));
        light.setColorAt(1, QColor(dim, dim - 3, dim - 8));
        p.fillRect(image.rect(), light);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(tilt);
        p.translate(-size.width() / 2.0, -size.height() / 2.0);
        p.setPen(QColor(40, 38, 45));
        p.setFont(font);
        for (int i = 0; i < lines.size(); ++i) {
            const double y = 80 + lineHeight * (i + 0.75);
            const QStringList columns = lines.at(i).split(QLatin1Char('\t'));
            p.drawText(QPointF(90, y), columns.at(0));
            if (columns.size() > 1)
                p.drawText(QPointF(size.width() / 2.0 + 60, y), columns.at(1));
        }
    }
    if (blur > 0) { // a box blur of the given radius, as a slightly unfocused camera gives
        const QSize small(size.width() / (blur + 1), size.height() / (blur + 1));
        image = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = noise > 0 ? int(random.bounded(2 * noise + 1)) - noise : 0;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                          qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

// The true text of a question as read line by line: two columns read left to right, and
// a typeset power as a student types it ("x²" is "x^2").
inline QString trueText(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        out.append(QString(line)
                       .replace(QLatin1Char('\t'), QStringLiteral(" "))
                       .replace(QChar(0x00b2), QStringLiteral("^2"))
                       .replace(QChar(0x00b3), QStringLiteral("^3")));
    }
    return out.join(QLatin1Char('\n'));
}

// Every question in every style (9 × 5 = 45 photos), with varied damage; every seventh
// photo is turned by 90° and every eleventh by 180°.
inline QList<Photo> generate(quint32 seed = 2026)
{
    QList<Photo> photos;
    QRandomGenerator random(seed);
    int index = 0;
    for (const QStringList &lines : questions()) {
        for (const Style &style : styles()) {
            const double tilt = random.bounded(6.0) - 3.0;
            const int blur = int(random.bounded(3)); // 0, 1 or 2
            const int noise = 4 + int(random.bounded(16));
            QImage image = draw(lines, style, tilt, blur, noise, random.generate());
            if (index % 7 == 6)
                image = image.transformed(QTransform().rotate(90));
            else if (index % 11 == 10)
                image = image.transformed(QTransform().rotate(180));
            photos.append({QStringLiteral("%1-%2")
                               .arg(index, 2, 10, QLatin1Char('0'))
                               .arg(QString(style.family).remove(QLatin1Char(' '))),
                           image, trueText(lines)});
            ++index;
        }
    }
    return photos;
}

// Lines without surrounding white space, runs of spaces as one, empty lines dropped: what
// a student sees in the prompt field, and what the score compares.
inline QString normalized(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines.join(QLatin1Char('\n'));
}

// The score of one reading: edits against the true text, and the true text's length.
struct Score {
    int edits = 0;
    int length = 0;
    double rate() const { return length > 0 ? double(edits) / length : 0.0; }
    Score &operator+=(const Score &other)
    {
        edits += other.edits;
        length += other.length;
        return *this;
    }
};

inline Score score(const QString &read, const QString &truth)
{
    const QString expected = normalized(truth);
    return {editDistance(normalized(read), expected), int(expected.size())};
}

} // namespace PhotoSet
