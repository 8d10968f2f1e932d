/*
 * Finds the installed models from file names alone and chooses which of them suit a locale. `path`
 * settles the folder, `languages` turns its listing into model names, and `defaultLanguages` picks
 * from such a list without touching the disk. Its result is empty only when the given list is.
 */
#include "platform/TessdataFolder.h"

#include <QDir>
#include <QHash>

namespace TessdataFolder {

QString path(const QString &dataPath)
{
    if (!dataPath.isEmpty())
        return dataPath;
    return qEnvironmentVariable("TESSDATA_PREFIX",
                                QStringLiteral("/usr/share/tesseract-ocr/5/tessdata"));
}

QStringList languages(const QString &path)
{
    QStringList languages;
    const QStringList files =
        QDir(path).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString language = file.chopped(int(qstrlen(".traineddata")));
        // "osd" holds the script detection data, not a language to read, so it must not be offered
        // as one.
        if (language != QLatin1String("osd"))
            languages.append(language);
    }
    return languages;
}

QStringList defaultLanguages(const QStringList &installed, const QLocale &locale)
{
    // Tesseract names its models with ISO 639-2 codes; a locale names its language with
    // the ISO 639-1 code where there is one.
    static const QHash<QString, QString> models = {
        {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}, {"it", "ita"}, {"pt", "por"},
        {"nl", "nld"}, {"pl", "pol"}, {"cs", "ces"}, {"sv", "swe"}, {"da", "dan"}, {"nb", "nor"},
        {"fi", "fin"}, {"tr", "tur"}, {"vi", "vie"}, {"ro", "ron"}, {"hu", "hun"}, {"ru", "rus"},
        {"uk", "ukr"}, {"be", "bel"}, {"bg", "bul"}, {"sr", "srp"}, {"el", "ell"}, {"ja", "jpn"},
        {"ko", "kor"}, {"ar", "ara"}, {"fa", "fas"}, {"he", "heb"}, {"hi", "hin"}, {"mr", "mar"},
        {"th", "tha"}, {"bn", "ben"}, {"ta", "tam"},
    };
    QStringList languages;
    const QString code = locale.name().section(QLatin1Char('_'), 0, 0);
    QString model = models.value(code);
    // Chinese has two models, so the script decides: "zh_TW" gives chi_tra, "zh_CN" gives chi_sim.
    if (code == QLatin1String("zh"))
        model = locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("chi_tra")
                                                                 : QStringLiteral("chi_sim");
    // A language missing from the table leaves `model` empty, which matches no installed name.
    if (installed.contains(model))
        languages.append(model);
    if (!languages.contains(QStringLiteral("eng")) && installed.contains(QStringLiteral("eng")))
        languages.append(QStringLiteral("eng"));
    // With deu and fra installed, "ja_JP" finds neither jpn nor eng and gets deu, the first in the
    // list.
    if (languages.isEmpty())
        languages = installed.mid(0, 1);
    return languages;
}

} // namespace TessdataFolder
