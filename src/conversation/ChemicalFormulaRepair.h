#pragma once

#include <QString>

// Text recognition reads the letter O of a chemical formula as the digit 0 ("H20", "C02",
// "H2S04"), since the two look alike in most fonts. A recognised line's formula-shaped words
// are mended where the context leaves no doubt:
//  - a 0 that would start a count ("C02", "Ca(0H)2"): counts never start with 0;
//  - a 0 after a one-digit count of H, Li, Na, K, N or Cl at the word's end ("H20", "Na20",
//    "N20"): water and the common oxides, where a count of 20 or more means nothing.
// A word is changed only when the mended word is a formula of real element symbols with at
// least one count; anything else ("2020", "B20", "MP40", "x0") is left as it is.
namespace ChemicalFormulaRepair {

QString line(const QString &text);

} // namespace ChemicalFormulaRepair
