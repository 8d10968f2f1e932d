#pragma once

#include <QString>

// The recognition models have no multiplication sign, so "2 × 5" is read "2 x 5". In a
// recognised line a lone "x" or "X" between two numbers ("3 x 4", "2^3 x 5", "(2) x (3)")
// becomes "×" again (the number before may be a power, "2^3"); a variable ("3x + 7", "x = 4", "for
// x:") is left as it is.
namespace MultiplicationSigns {

QString line(const QString &text);

} // namespace MultiplicationSigns
