/*
 * Turns the engine's installed languages and one stored preference into list rows and a summary,
 * and writes the student's changes back. Rows, summary and changes all start from chosen(), which
 * reconciles the stored list with what is installed. The installed and default lists are read
 * once, in the constructor, so this object does not notice languages installed later.
 * setLanguageOn() emits nothing itself; the preference's change signal refreshes the views.
 */
#include "app/RecognitionLanguagesVM.h"

#include "conversation/TextRecognition.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/TextRecognitionEngine.h"

#include <QLocale>
#include <QVariantMap>

namespace {

// Three letters are enough for the lookup: "chi_sim" is looked up as "chi", so variants of one
// language get the same name. An unknown code gives AnyLanguage, which the callers test for.
QLocale::Language languageOf(const QString &code)
{
    // Model names are ISO 639-2 codes, some with a variant ("chi_sim").
    return QLocale::codeToLanguage(QStringView(code).left(3), QLocale::ISO639Part2);
}

} // namespace

RecognitionLanguagesVM::RecognitionLanguagesVM(QObject *parent) : QObject(parent)
{
    const auto &engine = Services::get<TextRecognitionEngine>();
    m_installed = engine.installedLanguages();
    m_defaults = engine.defaultLanguages();
    connect(&Services::get<Preferences>(), &Preferences::changed, this, [this](const QString &key) {
        if (key == TextRecognition::recognitionLanguagesKey)
            Q_EMIT languagesChanged();
    });
}

QStringList RecognitionLanguagesVM::chosen() const
{
    QStringList chosen;
    const QStringList stored =
        Services::get<Preferences>().value(TextRecognition::recognitionLanguagesKey).toStringList();
    // Codes that are not installed or come twice are dropped and the order is kept: a stored "deu,
    // xyz, deu" gives just "deu" when only that is installed.
    for (const QString &code : stored) {
        if (m_installed.contains(code) && !chosen.contains(code))
            chosen.append(code);
    }
    // Also reached when none of the stored codes is installed any more. The result can still be
    // empty if no default is installed either.
    if (chosen.isEmpty()) {
        for (const QString &code : m_defaults) {
            if (m_installed.contains(code))
                chosen.append(code);
        }
    }
    return chosen;
}

QVariantList RecognitionLanguagesVM::languages() const
{
    const QStringList on = chosen();
    QVariantList rows;
    for (const QString &code : m_installed) {
        const bool isOn = on.contains(code);
        // With only "eng" on, its row gets canChange false while the rows that are off stay
        // changeable, matching the refusal in setLanguageOn().
        rows.append(QVariantMap{{QStringLiteral("code"), code},
                                {QStringLiteral("name"), displayName(code)},
                                {QStringLiteral("nativeName"), nativeName(code)},
                                {QStringLiteral("on"), isOn},
                                {QStringLiteral("canChange"), !(isOn && on.size() == 1)}});
    }
    return rows;
}

QString RecognitionLanguagesVM::summary() const
{
    QStringList names;
    for (const QString &code : chosen())
        names.append(displayName(code));
    return QLocale().createSeparatedList(names);
}

void RecognitionLanguagesVM::setLanguageOn(const QString &code, bool on)
{
    // Starting from chosen() makes the first change store the defaults in use as well: with "eng"
    // and "deu" as defaults, turning on "fra" stores all three.
    QStringList languages = chosen();
    if (!m_installed.contains(code) || languages.contains(code) == on)
        return;
    if (on)
        languages.append(code);
    else if (languages.size() > 1)
        languages.removeOne(code);
    else
        return;
    Services::get<Preferences>().setValue(TextRecognition::recognitionLanguagesKey, languages);
    // The next photo is read with the new models: load them now, off this thread.
    TextRecognition::prepareEngine();
}

QString RecognitionLanguagesVM::displayName(const QString &code)
{
    const QLocale::Language language = languageOf(code);
    return language == QLocale::AnyLanguage ? code : QLocale::languageToString(language);
}

QString RecognitionLanguagesVM::nativeName(const QString &code)
{
    const QLocale::Language language = languageOf(code);
    // English names itself in English (its default locale would say "American English").
    if (language == QLocale::AnyLanguage || language == QLocale::English)
        return {};
    const QString native = QLocale(language).nativeLanguageName();
    return native == displayName(code) ? QString() : native;
}
