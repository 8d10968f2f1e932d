/*
 * Reads PROPFIND answers in one forward pass of a stream reader, without building a document tree.
 * parse() gathers the facts of one response at a time and turns them into a Member when that
 * response closes, letting memberName() decide whether the href counts. collectionVersion() walks
 * the same structure but stops at the first collection that has a version. Both count element
 * depth, which limits nesting and tells a property's own text from that of its children.
 */
#include "history/WebDavListing.h"

#include <QXmlStreamReader>

namespace WebDavListing {

namespace {

const QString kDav = QStringLiteral("DAV:");

// Matches by namespace and local name, so the server may choose its prefix: `D:href` and `d:href`
// both match when bound to "DAV:".
bool isDav(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.namespaceUri() == kDav && xml.name() == name;
}

// An HTTP date ("Mon, 14 Dec 2026 05:00:00 GMT"); Qt reads RFC 2822 with numeric zones.
QDateTime httpDate(QString text)
{
    if (text.endsWith(QLatin1String(" GMT")) || text.endsWith(QLatin1String(" UTC")))
        text = text.chopped(4) + QLatin1String(" +0000");
    return QDateTime::fromString(text, Qt::RFC2822Date);
}

} // namespace

std::optional<QString> memberName(const QUrl &collection, const QString &href)
{
    const QUrl reference(href.trimmed(), QUrl::StrictMode);
    if (!reference.isValid() || href.trimmed().isEmpty())
        return std::nullopt;
    // Resolving first lets the same checks serve full URLs, absolute paths and relative names.
    const QUrl resolved = collection.resolved(reference);
    // A missing port counts as the default of the scheme, so under https no port and 443 are the
    // same place.
    if (resolved.scheme().compare(collection.scheme(), Qt::CaseInsensitive) != 0 ||
        resolved.host().compare(collection.host(), Qt::CaseInsensitive) != 0 ||
        resolved.port(collection.scheme() == QLatin1String("https") ? 443 : 80) !=
            collection.port(collection.scheme() == QLatin1String("https") ? 443 : 80) ||
        resolved.hasQuery() || resolved.hasFragment())
        return std::nullopt;

    // Paths are compared decoded, so an escaped slash is caught as a separator below. For the
    // collection `/dav`, `/dav/a%20b.txt` gives "a b.txt". The added slash keeps `/davold/x` from
    // passing as a member of `/dav`.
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
    const auto refuse = [error](const QString &text) -> std::optional<QList<Member>> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (multistatus.size() > maxListingBytes)
        return refuse(QStringLiteral("The listing is larger than %1 bytes.").arg(maxListingBytes));

    QList<Member> members;
    QXmlStreamReader xml(multistatus);
    bool sawMultistatus = false;
    int depth = 0;

    // One <response>: its href, whether it is a collection, its length and date.
    QString href;
    bool isCollection = false;
    std::optional<qint64> length;
    std::optional<QDateTime> modified;
    bool inResponse = false;

    // The property whose text is being read (only its own text, not its children's).
    enum class Field { None, Href, Length, Modified };
    Field field = Field::None;
    int fieldDepth = 0;
    QString text;

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Counted before anything can skip the element, because its end tag lowers the count
            // in any case.
            if (++depth > maxDepth)
                return refuse(
                    QStringLiteral("The listing is nested deeper than %1 levels.").arg(maxDepth));
            // Elements inside an open property are passed over, so they can neither start another
            // field nor mark the response as a collection.
            if (field != Field::None)
                continue;
            const auto startField = [&](Field which) {
                field = which;
                fieldDepth = depth;
                text.clear();
            };
            if (isDav(xml, QLatin1String("multistatus"))) {
                sawMultistatus = true;
            } else if (isDav(xml, QLatin1String("response"))) {
                inResponse = true;
                href.clear();
                isCollection = false;
                length.reset();
                modified.reset();
            } else if (inResponse && isDav(xml, QLatin1String("href"))) {
                startField(Field::Href);
            } else if (inResponse && isDav(xml, QLatin1String("collection"))) {
                isCollection = true;
            } else if (inResponse && isDav(xml, QLatin1String("getcontentlength"))) {
                startField(Field::Length);
            } else if (inResponse && isDav(xml, QLatin1String("getlastmodified"))) {
                startField(Field::Modified);
            }
        } else if (xml.isCharacters()) {
            // The reader may deliver one text in several pieces, hence the appending.
            if (field != Field::None && depth == fieldDepth)
                text += xml.text();
        } else if (xml.isEndElement()) {
            // The depth still includes the element being closed, so it equals fieldDepth exactly
            // at the property's own end tag.
            if (field != Field::None && depth == fieldDepth) {
                if (field == Field::Href) {
                    href = text;
                } else if (field == Field::Length) {
                    bool ok = false;
                    const qint64 value = text.trimmed().toLongLong(&ok);
                    // A negative, empty or non-numeric length leaves the earlier value alone, so
                    // an empty getcontentlength in a second propstat does not wipe a good one. The
                    // member is listed even without a length.
                    if (ok && value >= 0)
                        length = value;
                } else {
                    const QDateTime value = httpDate(text.trimmed());
                    if (value.isValid())
                        modified = value.toUTC();
                }
                field = Field::None;
            } else if (field == Field::None && isDav(xml, QLatin1String("response"))) {
                inResponse = false;
                // Decided only at the closing tag, because the href and the properties may come in
                // any order.
                if (!isCollection) {
                    if (auto name = memberName(collection, href))
                        members.append({*name, length, modified});
                }
            }
            --depth;
        }
    }
    // An XML error ends the loop early. The members found so far are then given up, since a
    // listing cut off halfway would look like a collection with fewer files. A multistatus without
    // responses is valid and gives an empty list.
    if (xml.hasError() || !sawMultistatus)
        return refuse(xml.hasError() ? xml.errorString()
                                     : QStringLiteral("The answer is not a multistatus listing."));
    return members;
}

std::optional<QByteArray> collectionVersion(const QByteArray &multistatus)
{
    if (multistatus.size() > maxListingBytes)
        return std::nullopt;
    QXmlStreamReader xml(multistatus);
    int depth = 0;
    bool inResponse = false;
    bool isCollection = false;
    QString etag;
    QString modified;
    // Points at the text being filled, or is null between properties. A property repeated within
    // one response is appended to, not replaced.
    QString *field = nullptr;
    int fieldDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (++depth > maxDepth)
                return std::nullopt;
            if (isDav(xml, QLatin1String("response"))) {
                inResponse = true;
                isCollection = false;
                etag.clear();
                modified.clear();
            } else if (inResponse && !field && isDav(xml, QLatin1String("collection"))) {
                isCollection = true;
            } else if (inResponse && !field && isDav(xml, QLatin1String("getetag"))) {
                field = &etag;
                fieldDepth = depth;
            } else if (inResponse && !field && isDav(xml, QLatin1String("getlastmodified"))) {
                field = &modified;
                fieldDepth = depth;
            }
        } else if (xml.isCharacters()) {
            if (field && depth == fieldDepth)
                *field += xml.text();
        } else if (xml.isEndElement()) {
            if (field && depth == fieldDepth) {
                field = nullptr;
            } else if (!field && isDav(xml, QLatin1String("response"))) {
                inResponse = false;
                // The newline keeps the two texts apart and is there even when both are empty, so
                // a size of 1 means that neither was named. An etag `"a1"` without a date gives
                // `"a1"` and a newline.
                const QString version = etag.trimmed() + QLatin1Char('\n') + modified.trimmed();
                // A response that is no collection, or has neither text, is passed over and the
                // search goes on. Returning here leaves the rest unread, so an error further down
                // does not matter.
                if (isCollection && version.size() > 1)
                    return version.toUtf8();
            }
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace WebDavListing
