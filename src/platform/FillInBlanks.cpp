#include "platform/FillInBlanks.h"

#include <algorithm>

namespace FillInBlanks {

namespace {

// The paper's brightness around the region: a high percentile, so that the ink (and the
// noise of a photo) don't pull it down.
int paperLevel(const QImage &grey, int x0, int x1, int y0, int y1)
{
    int histogram[256] = {};
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = x0; x <= x1; ++x) {
            ++histogram[row[x]];
            ++count;
        }
    }
    int seen = 0;
    for (int level = 255; level >= 0; --level) {
        seen += histogram[level];
        if (seen * 10 >= count)
            return level;
    }
    return 255;
}

} // namespace

std::optional<Span> find(const QImage &grey, int x0, int x1, int top, int bottom)
{
    if (grey.format() != QImage::Format_Grayscale8 || bottom <= top)
        return std::nullopt;
    const int height = bottom - top;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, grey.width() - 1);
    const int minimumLength = height * 3 / 2;
    if (x1 - x0 + 1 < minimumLength)
        return std::nullopt;
    // Underscores and drawn lines sit on or just under the baseline.
    const int y0 = std::max(top + height / 2, 0);
    const int y1 = std::min(bottom + height / 3, grey.height() - 1);
    if (y1 < y0)
        return std::nullopt;
    const int paper = paperLevel(grey, x0, x1, std::max(top, 0), y1);
    const int dark = paper * 6 / 10;
    // Small breaks (blur, the joins between typed underscores) don't end a run.
    const int allowedBreak = std::max(2, height / 12);

    std::optional<Span> best;
    int bestRow = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *row = grey.constScanLine(y);
        int start = -1, lastDark = -1;
        for (int x = x0; x <= x1 + 1; ++x) {
            const bool isDark = x <= x1 && row[x] < dark;
            if (isDark) {
                if (start < 0 || x - lastDark > allowedBreak + 1)
                    start = x;
                lastDark = x;
                continue;
            }
            if (start >= 0 && (x > x1 || x - lastDark > allowedBreak)) {
                const int length = lastDark - start + 1;
                if (length >= minimumLength && (!best || length > best->end - best->start + 1)) {
                    best = Span{start, lastDark};
                    bestRow = y;
                }
                start = -1;
            }
        }
    }
    if (!best)
        return std::nullopt;
    // A blank has nothing above it: text struck through or underlined is not a blank.
    const int above = bestRow - std::max(height * 2 / 5, 3);
    if (above < 0)
        return best;
    const uchar *row = grey.constScanLine(above);
    int inked = 0;
    for (int x = best->start; x <= best->end; ++x)
        inked += row[x] < dark;
    if (inked * 5 > best->end - best->start + 1)
        return std::nullopt;
    return best;
}

bool isBlankWord(const QString &word)
{
    return word.size() >= 2 &&
           std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c == QLatin1Char('_'); });
}

} // namespace FillInBlanks
