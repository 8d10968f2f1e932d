#pragma once

#include "intake/DocumentTextLimits.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <optional>

// The text of a picked document, by its content type (from the file's name and contents):
// plain text and Markdown (strict UTF-8), RTF and RTFD, HTML and PDF. Any other type, a
// file that cannot be read (or is no regular file: a pipe, a device), text that is not
// UTF-8 and RTF or PDF that cannot be parsed give no value.
//
// Every document is read within DocumentTextLimits: a document over a size or page limit
// gives no value and a message naming the limit; one that is cut (text beyond the
// character limit, HTML nested too deep) gives its text and a message saying so. Blocking:
// run it off the main thread (DocumentTextImport does).
namespace DocumentText {

struct Result {
    std::optional<QString> text;
    // Why the document was refused or what was cut from it, for the student; empty when it
    // was read whole or could not be read at all.
    QString message;
};

Result extract(const QUrl &url, const DocumentTextLimits &limits,
               const std::atomic<bool> *cancelled = nullptr);

// The texts of the limits, for the student.
QString tooLargeMessage(const QString &kind, qint64 maxBytes);
QString tooManyPagesMessage(int maxPages);
QString tooSlowMessage(int deadlineMs);
QString overLimitsMessage(const DocumentTextLimits &limits);
QString flattenedMessage(int maxDepth);
QString readCutMessage(qsizetype characters);
QString questionCutMessage(qsizetype characters);
QString noPdfReaderMessage();

} // namespace DocumentText

// The text alone, within the default limits.
std::optional<QString> extractText(const QUrl &url);
