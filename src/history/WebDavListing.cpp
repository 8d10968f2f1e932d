#include "history/WebDavListing.h"

#include <QXmlStreamReader>

namespace WebDavListing {

namespace {

const QString kDav = QStringLiteral("DAV:");

bool isDav(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.namespaceUri() == kDav && xml.name() == name;
}

} // namespace

std::optional<QString> memberName(const QUrl &collection, const QString &href)
{
    const QUrl reference(href.trimmed(), QUrl::StrictMode);
    if (!reference.isValid() || href.trimmed().isEmpty())
        return std::nullopt;
    const QUrl resolved = collection.resolved(reference);
    if (resolved.scheme().compare(collection.scheme(), Qt::CaseInsensitive) != 0 ||
        resolved.host().compare(collection.host(), Qt::CaseInsensitive) != 0 ||
        resolved.port(collection.scheme() == QLatin1String("https") ? 443 : 80) !=
            collection.port(collection.scheme() == QLatin1String("https") ? 443 : 80) ||
        resolved.hasQuery() || resolved.hasFragment())
        return std::nullopt;

    QString base = collection.path(QUrl::FullyDecoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString path = resolved.path(QUrl::FullyDecoded);
    if (!path.startsWith(base))
        return std::nullopt;
    const QString rest = path.mid(base.size());
    if (rest.isEmpty() || rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('\\')) ||
        rest == QLatin1String(".") || rest == QLatin1String("..") || rest.contains(QChar(u'\0')))
        return std::nullopt;
    return rest;
}

std::optional<QList<Member>> parse(const QByteArray &multistatus, const QUrl &collection,
                                   QString *error)
{
    QList<Member> members;
    QXmlStreamReader xml(multistatus);
    bool sawMultistatus = false;

    // One <response>: its href, whether it is a collection, its length.
    QString href;
    bool isCollection = false;
    std::optional<qint64> length;
    bool inResponse = false;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (isDav(xml, QLatin1String("multistatus"))) {
                sawMultistatus = true;
            } else if (isDav(xml, QLatin1String("response"))) {
                inResponse = true;
                href.clear();
                isCollection = false;
                length.reset();
            } else if (inResponse && isDav(xml, QLatin1String("href"))) {
                href = xml.readElementText(QXmlStreamReader::SkipChildElements);
            } else if (inResponse && isDav(xml, QLatin1String("collection"))) {
                isCollection = true;
            } else if (inResponse && isDav(xml, QLatin1String("getcontentlength"))) {
                bool ok = false;
                const qint64 value = xml.readElementText(QXmlStreamReader::SkipChildElements)
                                         .trimmed()
                                         .toLongLong(&ok);
                if (ok && value >= 0)
                    length = value;
            }
        } else if (xml.isEndElement() && isDav(xml, QLatin1String("response"))) {
            inResponse = false;
            if (isCollection)
                continue;
            if (auto name = memberName(collection, href))
                members.append({*name, length});
        }
    }
    if (xml.hasError() || !sawMultistatus) {
        if (error)
            *error = xml.hasError() ? xml.errorString()
                                    : QStringLiteral("The answer is not a multistatus listing.");
        return std::nullopt;
    }
    return members;
}

} // namespace WebDavListing
