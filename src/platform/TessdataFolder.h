#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Tesseract's data folder and the language models in it, read from the folder listing
// alone: the settings screen asks for the languages on the GUI thread, where loading the
// recognition engine's libraries would stall a frame.
namespace TessdataFolder {

// `dataPath` when given, else $TESSDATA_PREFIX, else the system's tessdata folder.
QString path(const QString &dataPath = {});

// The language models in the folder at `path` (without "osd"), by name.
QStringList languages(const QString &path);

// The models of `installed` for a system language ("de_DE"): that language's model, then
// English; English alone when the language has none, else the first installed model.
QStringList defaultLanguages(const QStringList &installed, const QLocale &locale);

} // namespace TessdataFolder
