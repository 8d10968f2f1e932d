/*
 * Counts the clusters of a text by stepping from one boundary to the next until none is left.
 */
#include "conversation/GraphemeCount.h"

#include <QTextBoundaryFinder>

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
