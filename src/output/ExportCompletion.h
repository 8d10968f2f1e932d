#pragma once

#include "output/ExporterTextDocument.h"

#include <QUrl>
#include <optional>

// The save dialog's completion for a bubble export, shared by every screen that exports:
// writes `document` to `url` and logs "Saved to <url>" or the error. An empty URL (the
// dialog was cancelled) or no document does nothing.
void completeDocumentExport(const std::optional<ExporterTextDocument> &document, const QUrl &url);
