#pragma once

#include <QtGlobal>

// The bounds of importing a picked document. Each is checked before the work it bounds:
// sizes before a byte is read, pages before a page is read, the nesting of HTML before it is
// parsed. A PDF is read by a child process with its own memory limit, which is killed at the
// deadline; the rest runs on a worker thread and is bounded by the sizes.
struct DocumentTextLimits {
    static constexpr qint64 MiB = 1024 * 1024;

    // A question never needs more: 2 MiB of text is several hundred pages, and a prompt holds
    // at most 7,500 characters.
    qint64 textBytes = 2 * MiB; // plain text and Markdown
    qint64 htmlBytes = 4 * MiB;
    qint64 rtfBytes = 8 * MiB; // pictures are written into RTF as hexadecimal text
    qint64 pdfBytes = 32 * MiB;
    int pdfPages = 100;
    // Elements nested deeper than this are flattened into their parent before parsing: the
    // HTML parser's time grows with the square of the depth.
    int htmlDepth = 256;
    // The text handed to the Markdown conversion, and the question it becomes, are cut to
    // these many characters (UTF-16 units).
    qsizetype extractedCharacters = 120000;
    qsizetype questionCharacters = 30000;
    // The whole import, from the pick to the question.
    int deadlineMs = 20000;
    // Address space of the PDF reader's process.
    qint64 pdfMemoryBytes = 1024 * MiB;
};
