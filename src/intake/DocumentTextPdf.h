#pragma once

#include "intake/DocumentTextLimits.h"

#include <QString>
#include <atomic>
#include <optional>

// PDF text is read in a child process, the helper program `owlvana-pdf-text` installed beside
// the app: QtPdf can neither be interrupted nor bounded in memory, and a hostile PDF (a page
// tree that contains itself, a compressed stream that expands to gigabytes) would hang or
// abort the app. The child runs with an address-space limit and is killed at the deadline or
// on cancellation.
namespace DocumentTextPdf {

enum class Outcome {
    Text,         // `text` holds the pages' text
    NotReadable,  // no PDF, or one PDFium cannot open
    TooManyPages, // more than the page limit
    OverLimits,   // the child ran out of memory or crashed
    TooSlow,      // the deadline passed
    Cancelled,
    NoHelper, // the helper program is missing
};

struct Result {
    Outcome outcome = Outcome::NotReadable;
    QString text;
};

// Runs the helper on `path` and waits for it, polling `cancelled` (may be null).
Result extractInChild(const QString &path, const DocumentTextLimits &limits,
                      const std::atomic<bool> *cancelled);

// The helper program: beside the running program, or in ../libexec/owlvana from it; tests
// name the one they built.
QString helperPath();
void setHelperPath(const QString &path);

// Exit codes of the helper besides 0 (the text is on standard output).
namespace HelperExit {
constexpr int notReadable = 3;
constexpr int tooManyPages = 4;
constexpr int usage = 64;
} // namespace HelperExit

// The helper's main(), in DocumentTextPdfReader.cpp (built into the helper only):
// `owlvana-pdf-text <file> <page limit> <character limit>` writes the document's text as
// UTF-8 to standard output.
int runHelper(int argc, char **argv);

} // namespace DocumentTextPdf
