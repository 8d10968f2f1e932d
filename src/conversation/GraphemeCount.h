#pragma once

#include <QString>

// User-perceived characters (grapheme clusters): a flag or a family emoji counts as one.
qsizetype graphemeCount(const QString &text);
