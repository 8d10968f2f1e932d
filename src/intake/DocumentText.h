#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The text of a picked document, by its content type (from the file's name and contents):
// plain text and Markdown (strict UTF-8), RTF and RTFD, HTML and PDF. Any other type, a
// file that cannot be read, text that is not UTF-8 and RTF or PDF that cannot be parsed
// give no value.
std::optional<QString> extractText(const QUrl &url);
