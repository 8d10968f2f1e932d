// HTML import on arbitrary text, as a picked document goes: the nesting limit first, then
// the import. It must never crash or hang; HTML within the limit comes out unchanged, and the
// limited HTML grows by at most one character per dropped tag.
#include "output/HtmlImport.h"

#include <QGuiApplication>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
constexpr int maxDepth = 8; // small, so that short inputs reach it
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString html = decoder.decode(bytes);

    bool flattened = false;
    const QString limited = HtmlImport::limitNesting(html, maxDepth, &flattened);
    if (!flattened && limited != html)
        __builtin_trap();
    if (limited.size() > html.size() + html.size() / 3 + 1)
        __builtin_trap();

    const QString text = HtmlImport::import(limited)->toPlainText();
    (void)text;
    return 0;
}
