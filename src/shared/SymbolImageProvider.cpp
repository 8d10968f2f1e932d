/*
 * Translates between image URLs and drawn symbols. Symbols::url() packs name, colour, weight and
 * size into a URL; when QML loads it, requestImage() unpacks the same fields and has SymbolTable
 * draw the picture. The two must agree on the field names and on the colour being written without
 * its "#". The provider has to be on the engine before such a URL is loaded, which the Symbols
 * constructor sees to.
 */
#include "shared/SymbolImageProvider.h"

#include "platform/LogCategories.h"
#include "shared/SymbolTable.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace {
constexpr int kDefaultSide = 48;
constexpr int kLargestSide = 1024;
} // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype queryStart = id.indexOf(QLatin1Char('?'));
    const QString name = queryStart < 0 ? id : id.left(queryStart);
    const QUrlQuery query(queryStart < 0 ? QString() : id.mid(queryStart + 1));
    // Without a colour in the query the text is just "#", which is not a valid colour, so black is
    // used.
    QColor color(QLatin1Char('#') + query.queryItemValue(QStringLiteral("color")));
    if (!color.isValid())
        color = Qt::black;
    const auto weight = SymbolTable::weightFromName(query.queryItemValue(QStringLiteral("weight")));

    // A missing side is copied from the other: 32 × 0 becomes 32 × 32. With neither given, the URL
    // decides: size=64 gives 64 × 64, while size=2000 is over the limit and falls back to 48 × 48.
    QSize target = requestedSize;
    if (target.width() <= 0 && target.height() <= 0) {
        const int side = query.queryItemValue(QStringLiteral("size")).toInt();
        target = side > 0 && side <= kLargestSide ? QSize(side, side)
                                                  : QSize(kDefaultSide, kDefaultSide);
    } else if (target.width() <= 0)
        target.setWidth(target.height());
    else if (target.height() <= 0)
        target.setHeight(target.width());

    QImage image = SymbolTable::render(name, color, target, weight);
    if (image.isNull()) {
        qCWarning(lcSymbols) << "Unknown symbol:" << name;
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size)
        *size = image.size();
    return image;
}

void SymbolImageProvider::installOn(QQmlEngine *engine)
{
    // The engine takes ownership of the provider and deletes it.
    if (engine && !engine->imageProvider(QLatin1String(providerId)))
        engine->addImageProvider(QLatin1String(providerId), new SymbolImageProvider);
}

Symbols::Symbols(QQmlEngine *engine, QObject *parent) : QObject(parent)
{
    SymbolImageProvider::installOn(engine);
}

Symbols *Symbols::create(QQmlEngine *engine, QJSEngine *)
{
    return new Symbols(engine);
}

QUrl Symbols::url(const QString &name, const QColor &color, const QString &weight,
                  int pixelSize) const
{
    // Opaque red with no weight and a size of 0 gives just color=ffff0000, which leaves the rest
    // to the defaults in requestImage().
    QUrlQuery query;
    // The colour goes without its "#", which would start a URL fragment.
    query.addQueryItem(QStringLiteral("color"), color.name(QColor::HexArgb).mid(1));
    if (!weight.isEmpty())
        query.addQueryItem(QStringLiteral("weight"), weight);
    if (pixelSize > 0)
        query.addQueryItem(QStringLiteral("size"), QString::number(pixelSize));
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QLatin1String(SymbolImageProvider::providerId));
    url.setPath(QLatin1Char('/') + name);
    url.setQuery(query);
    return url;
}

bool Symbols::contains(const QString &name) const
{
    return SymbolTable::find(name) != nullptr;
}
