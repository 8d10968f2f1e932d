/*
 * Plays a still picture as if it were a camera. The constructor loads a file or draws the pattern
 * once, and both outputs then work from that stored state: a timer turns the picture into preview
 * frames, while a photo hands out the encoded bytes with a scaled preview. The bitmap is kept as
 * stored and its turn travels beside it as an orientation tag, so a receiver has to apply the tag
 * itself. The platform half checks validity before it hands a source out.
 */
#include "platform/CameraFileSource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

// Reserved name: a file literally called this can only be reached through a path such as
// "./pattern".
const QString patternName = QStringLiteral("pattern");

// The orientation tag for the turn a reader reports for a stored bitmap.
quint32 orientationTag(QImageIOHandler::Transformations t)
{
    // The values are EXIF orientations, so a picture stored on its side that needs a quarter turn
    // clockwise gives 6. No turn, and anything unknown, gives 1.
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

QByteArray jpeg(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return data;
}

} // namespace

CameraFileSource::CameraFileSource(const QString &file)
{
    // Integer division: 1000 / 15 gives 66 ms, so slightly more than 15 frames a second are asked
    // for.
    m_timer.setInterval(1000 / frameRate);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { emitFrame(); });
    if (file == patternName) {
        m_image = testPattern();
        // Photos deliver encoded bytes, so the drawn pattern needs a JPEG of its own. The
        // orientation keeps its default of 1, as the pattern is drawn upright.
        m_fileData = jpeg(m_image);
        return;
    }
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        m_error = input.errorString();
        return;
    }
    // The bytes are kept exactly as read, so a photo carries the file's own metadata. They need
    // not be JPEG when the file is in another format.
    m_fileData = input.readAll();
    QBuffer buffer(&m_fileData);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // stored as it is; the tag says how to turn it
    m_orientation = orientationTag(reader.transformation());
    m_image = reader.read();
    if (m_image.isNull())
        m_error = reader.errorString();
}

QImage CameraFileSource::testPattern()
{
    QImage image(1080, 1920, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(58, 62, 70)); // desk
    const QRect paper(90, 360, 900, 1200);
    p.fillRect(paper, QColor(246, 244, 238));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(30, 30, 34));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    p.setFont(font);
    p.drawText(QPointF(200, 560), QStringLiteral("Question 4"));
    font.setPixelSize(34);
    p.setFont(font);
    p.drawText(QPointF(200, 660), QStringLiteral("Solve for x: 3x + 7 = 25"));
    p.drawText(QPointF(200, 730), QStringLiteral("Show your working."));
    p.setPen(QPen(QColor(180, 176, 168), 2));
    for (int y = 820; y < 1500; y += 70)
        p.drawLine(200, y, 880, y);
    return image;
}

QVideoFrame CameraFileSource::frameOf(const QImage &image)
{
    // On a little-endian machine ARGB32 lies in memory as B, G, R, A, which is the frame's pixel
    // format, so rows can be copied without swapping channels.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(argb.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Rows are copied one at a time because the frame may pad its lines: at 1080 pixels a row
    // holds 4320 bytes, while bytesPerLine can be larger.
    const int rowBytes = argb.width() * 4;
    for (int y = 0; y < argb.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), argb.constScanLine(y), rowBytes);
    frame.unmap();
    return frame;
}

void CameraFileSource::startRunning()
{
    m_timer.start();
    // The first frame goes out at once instead of one timer interval later.
    emitFrame();
}

void CameraFileSource::stopRunning()
{
    m_timer.stop();
}

void CameraFileSource::emitFrame()
{
    QVideoFrame frame = frameOf(m_image);
    // Mirroring is only a flag on the frame; the pixels stay as they are, and photos are not
    // affected.
    frame.setMirrored(m_mirrored.load());
    Q_EMIT frameAvailable(frame);
}

void CameraFileSource::capturePhoto()
{
    CameraPhoto photo;
    photo.fileData = m_fileData;
    // A quarter of each side: the 1080 x 1920 pattern gives a 270 x 480 preview. It is scaled from
    // the unturned bitmap, so the same orientation tag fits both preview and photo.
    photo.preview =
        m_image.scaled(m_image.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    photo.previewSize = photo.preview.size();
    photo.photoSize = m_image.size();
    photo.orientation = m_orientation;
    Q_EMIT photoCaptured(photo);
}

CameraDeviceInfo CameraFilePlatform::device() const
{
    CameraDeviceInfo info;
    info.id = QByteArrayLiteral("file");
    info.description =
        m_file == patternName ? QStringLiteral("Test pattern") : QFileInfo(m_file).fileName();
    info.position = CameraDeviceInfo::Position::Back;
    return info;
}

std::unique_ptr<CameraSource> CameraFilePlatform::createSource(const CameraDeviceInfo &,
                                                               QString *error)
{
    // The device argument is ignored because there is only one. `error` is written without a
    // check, so callers must pass a valid pointer.
    auto source = std::make_unique<CameraFileSource>(m_file);
    if (!source->isValid()) {
        *error = source->errorString();
        return nullptr;
    }
    return source;
}
