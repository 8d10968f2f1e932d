#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The members of one WebDAV collection, read from a PROPFIND (depth 1) multistatus
// answer. Every href is resolved against the collection; only direct, non-collection
// members that stay inside it are kept, by their decoded name. Anything else the server
// lists (the collection itself, sub-collections, other hosts, paths outside, names with
// separators or dot segments) is dropped.
namespace WebDavListing {

// A listing longer or more deeply nested than this is refused as a whole. A real one is a
// few hundred bytes per member and six elements deep.
inline constexpr qint64 maxListingBytes = 24 * 1024 * 1024;
inline constexpr int maxDepth = 24;

struct Member {
    QString name;
    std::optional<qint64> contentLength;
    std::optional<QDateTime> lastModified;
};

std::optional<QList<Member>> parse(const QByteArray &multistatus, const QUrl &collection,
                                   QString *error = nullptr);

// The version of a collection from a PROPFIND (depth 0) answer asking for its getetag and
// getlastmodified: the two texts of the first response that is a collection, joined, or
// nothing when the answer is not a listing or names neither. It changes when a member is
// added, removed or replaced on servers that tag collections by their contents or their
// folder's modification time.
std::optional<QByteArray> collectionVersion(const QByteArray &multistatus);

// The decoded name of `href` when it is a direct member of `collection`.
std::optional<QString> memberName(const QUrl &collection, const QString &href);

} // namespace WebDavListing
