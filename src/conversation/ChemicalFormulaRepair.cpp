/*
 * Mends a recognised line in three steps: line finds formula-shaped words, mended turns the
 * suspicious zeros of a word into O on a copy, and isFormula parses that copy before it may
 * replace the word. The guesses can be loose because the parser decides last. A mended word keeps
 * its length, and the text between the words is copied as it is.
 */
#include "conversation/ChemicalFormulaRepair.h"

#include <QRegularExpression>
#include <QSet>

namespace ChemicalFormulaRepair {

namespace {

const QSet<QString> &elements()
{
    // Built on first use and then shared. C++ guards the initialisation of a local static, which
    // matters because recognition runs on pool threads.
    static const QSet<QString> symbols = [] {
        QSet<QString> set;
        const char *const all[] = {
            "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al",
            "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe",
            "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",
            "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te",
            "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb",
            "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt",
            "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa",
            "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};
        for (const char *symbol : all)
            set.insert(QString::fromLatin1(symbol));
        return set;
    }();
    return symbols;
}

// Whether `word` is a formula: element symbols and bracketed groups, each with an optional
// count that does not start with 0; `hasCount` tells whether any count was there.
bool isFormula(const QString &word, bool *hasCount)
{
    *hasCount = false;
    int depth = 0;
    int i = 0;
    bool countAllowed = false;
    while (i < word.size()) {
        const QChar c = word.at(i);
        if (c.isDigit()) {
            if (!countAllowed || c == QLatin1Char('0'))
                return false;
            while (i < word.size() && word.at(i).isDigit())
                ++i;
            *hasCount = true;
            countAllowed = false;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
            countAllowed = false;
            continue;
        }
        if (c == QLatin1Char(')')) {
            if (--depth < 0 || !countAllowed)
                return false;
            ++i;
            continue; // a group may take a count
        }
        if (!c.isUpper())
            return false;
        QString symbol(c);
        // A two-letter symbol wins over a one-letter one, so "Co" is read as cobalt and not as C
        // with a stray o. If the pair is no element, as in "Hx", H is taken alone and the x fails
        // the capital check in the next round.
        if (i + 1 < word.size() && word.at(i + 1).isLower() &&
            elements().contains(symbol + word.at(i + 1)))
            symbol += word.at(++i);
        if (!elements().contains(symbol))
            return false;
        ++i;
        countAllowed = true;
    }
    return depth == 0 && !word.isEmpty();
}

QString mended(const QString &word)
{
    QString candidate = word;
    // A 0 where a count would start.
    for (int i = 0; i < candidate.size(); ++i) {
        if (candidate.at(i) != QLatin1Char('0'))
            continue;
        // Looks at the copy, so an O just put in counts as a letter: in "CH3C00H" the first 0
        // follows C and becomes O, and the second then follows that O and changes too. The 0 of
        // "C10H22" follows a digit and stays.
        const bool startsCount = i == 0 || !candidate.at(i - 1).isDigit();
        if (startsCount)
            candidate[i] = QLatin1Char('O');
    }
    // A 0 after a one-digit count of water or a common oxide, at the word's end.
    static const QRegularExpression oxide(QStringLiteral("(?:H|Li|Na|K|N|Cl)[2-9]0$"));
    // The pattern is tied only to the word's end, so "CH20" becomes "CH2O" as well.
    if (oxide.match(candidate).hasMatch())
        candidate[candidate.size() - 1] = QLatin1Char('O');
    if (candidate == word)
        return word;
    bool hasCount = false;
    // Without a count the word stays as it was read, so "N0" is not turned into "NO".
    return isFormula(candidate, &hasCount) && hasCount ? candidate : word;
}

} // namespace

QString line(const QString &text)
{
    if (!text.contains(QLatin1Char('0')))
        return text;
    // Formula-shaped words: a capital letter or bracket first, then letters, digits and
    // brackets.
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])[A-Z(0][A-Za-z0-9()]*"));
    QString result;
    int last = 0;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text since the previous match, whose end is kept in last; the tail after the
        // final match follows below the loop.
        result += QStringView(text).mid(last, match.capturedStart() - last);
        const QString found = match.captured();
        result += found.contains(QLatin1Char('0')) ? mended(found) : found;
        last = int(match.capturedEnd());
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace ChemicalFormulaRepair
