// The WebDAV listing reader on arbitrary bytes, as a hostile server could send them: it
// must never crash, and every member it keeps must be a plain name directly inside the
// listed collection.
#include "history/WebDavListing.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QUrl collection(QStringLiteral("https://dav.example:8443/dav/Owlvana/records/"));

    const auto members = WebDavListing::parse(bytes, collection);
    if (members) {
        for (const WebDavListing::Member &member : *members) {
            const QString &name = member.name;
            if (name.isEmpty() || name.contains(QLatin1Char('/')) ||
                name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
                name == QLatin1String(".."))
                __builtin_trap();
            if (member.contentLength && *member.contentLength < 0)
                __builtin_trap();
        }
    }

    // The same bytes as one href: a name it gives must be inside the collection again.
    const QString href = QString::fromUtf8(bytes);
    if (const auto name = WebDavListing::memberName(collection, href)) {
        if (name->isEmpty() || name->contains(QLatin1Char('/')))
            __builtin_trap();
    }
    return 0;
}
