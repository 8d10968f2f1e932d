// The growing-Markdown block parser against a fresh parse: a text that grows in pieces of
// arbitrary sizes, as an answer streams in, must give at every step exactly the blocks that
// parsing the whole text so far gives.
//
// The input is read as tokens, so that the fuzzer reaches the constructs where a later
// line changes how earlier ones read (table delimiter rows, setext underlines, lazy
// continuations, fences, HTML blocks, references) instead of spending its time on bytes
// cmark-gfm reads as plain text: a byte below the token count is that token, a printable
// ASCII byte is itself, any other byte one of a few characters outside ASCII.
#include "output/MarkdownConversions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::array<const char16_t *, 44> tokens = {
    u"\n",      u"\n\n",          u"\r\n",  u"\r",    u"# ",    u"## ",
    u"===",     u"---",           u"***",   u"- ",    u"* ",    u"+ ",
    u"1. ",     u"2) ",           u"> ",    u"    ",  u"   ",   u"\t",
    u"|",       u"| a | b |",     u"|---|", u"|:-:|", u"```",   u"~~~",
    u"<div>",   u"</div>",        u"<pre>", u"<!--",  u"-->",   u"[a]",
    u"[a]: /u", u"- [x] ",        u"~~",    u"**",    u"`",     u"$$",
    u"www.a.b", u"https://a.b/c", u"\\",    u"text",  u"| h |", u"|---|---|",
    u"a | b",   u"--|--",
};
constexpr std::array<const char16_t *, 5> others = {u"\u00e9", u"\U0001F600", u"\uFEFF", u"\u0000",
                                                    u"\u00a0"};

QString textOf(const uint8_t *data, size_t size)
{
    QString text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte < tokens.size())
            text += QString::fromUtf16(tokens[byte]);
        else if (byte >= 0x20 && byte < 0x7f)
            text += QLatin1Char(char(byte));
        else if (byte == 0x7f) // a lone NUL cannot be written as a string literal above
            text += QChar(0);
        else
            text += QString::fromUtf16(others[byte % others.size()]);
    }
    return text;
}

bool sameBlocks(const QList<MarkdownBlock> &a, const QList<MarkdownBlock> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).kind != b.at(i).kind || a.at(i).html != b.at(i).html)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    // The first byte chooses the piece sizes; the rest is the text.
    const uint8_t seed = data[0];
    const QString text = textOf(data + 1, size - 1);

    GrowingMarkdownBlocks growing;
    qsizetype end = 0;
    unsigned step = 0;
    do {
        end = qMin<qsizetype>(text.size(), end + ((seed >> (step % 8)) ^ step) % 6);
        const QString shown = text.left(end);
        if (!sameBlocks(growing.update(shown), htmlBlocksFromMarkdown(shown))) {
            fprintf(stderr, "differs at %lld of %lld characters: %s\n", static_cast<long long>(end),
                    static_cast<long long>(text.size()),
                    shown.toUtf8().toPercentEncoding(" ").constData());
            __builtin_trap();
        }
        ++step;
    } while (end < text.size());
    return 0;
}
