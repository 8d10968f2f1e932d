/*
 * Splits the line at spaces, replaces a lone x whose neighbours end and begin like numbers, and
 * joins the words again.
 */
#include "conversation/MultiplicationSigns.h"

#include <QStringList>

namespace MultiplicationSigns {

QString line(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    // Both neighbours are read, so the first and last words are never candidates and a line of
    // fewer than three words stays unchanged.
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        const QString &before = words.at(i - 1);
        const QString &after = words.at(i + 1);
        const bool lone = words.at(i) == QLatin1String("x") || words.at(i) == QLatin1String("X");
        const bool numberBefore =
            !before.isEmpty() && (before.back().isDigit() || before.back() == QLatin1Char(')'));
        const bool numberAfter =
            !after.isEmpty() && (after.front().isDigit() || after.front() == QLatin1Char('('));
        if (lone && numberBefore && numberAfter)
            words[i] = QStringLiteral("\u00d7");
    }
    return words.join(QLatin1Char(' '));
}

} // namespace MultiplicationSigns
