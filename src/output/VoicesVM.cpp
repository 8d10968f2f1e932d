/*
 * Builds the voice picker's list and stores its choices. loadVoiceSections() groups the engine's
 * voices into m_sections; refreshRows() then filters those by the search text, flattens them into
 * the row model and emits sectionsChanged. Voice, speed and pitch are not held here: the setters
 * write preferences, and the matching change signals come back through Preferences::changed, for
 * the voice by way of the SpeechManager.
 */
#include "output/VoicesVM.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/UrlOpener.h"
#include "shared/HapticTick.h"

#include <QLocale>
#include <algorithm>

const QString VoicesVM::previewSentence =
    QStringLiteral("Hi there! This is how I sound when reading your text out loud.");
const QString VoicesVM::speechSettingsUrl =
    QStringLiteral("App-Prefs:root=General&path=ACCESSIBILITY/SPEECH");
const QString VoicesVM::instructionsCellID = QStringLiteral("instructionsCellID");

namespace {
// "Slow", "Default", "Fast" and "Low", "Default", "High", in this order.
const QList<double> kSpeeds{0.3, 0.5, 0.6};
const QList<double> kPitches{0.3, 1.0, 1.5};
// Both defaults are entries of the lists above, so an unset preference gives index 1 instead of
// -1.
constexpr double kDefaultSpeed = 0.5;
constexpr double kDefaultPitch = 1.0;

// Plain comparison by Unicode code points, case-sensitive, not locale-aware.
bool codePointLess(const QString &a, const QString &b)
{
    // Comparing UTF-16 units would misplace characters stored as surrogate pairs: U+1F600 starts
    // with the unit 0xD83D and would sort before U+FF21, although its code point is higher.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Every whitespace-separated word with its first letter upper-case and the rest lower-case.
QString capitalized(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            atWordStart = true;
            result.append(c);
        } else if (atWordStart) {
            // The conversion goes through QString because an upper-case form can be longer than
            // one character: "ß" becomes "SS".
            result.append(QString(c).toUpper());
            atWordStart = false;
        } else {
            result.append(QString(c).toLower());
        }
    }
    return result;
}

// The name of `locale`'s language in that language, without a regional variant: Qt names
// the language of a locale with its variant ("American English", "español de España"), so
// the name comes from the language's world-wide locale, and for the few languages whose
// data has no plain name, from this table.
QString plainNativeLanguageName(const QLocale &locale)
{
    static const QHash<QLocale::Language, QString> plainNames{
        {QLocale::English, QStringLiteral("English")},
        {QLocale::Spanish, QStringLiteral("español")},
        {QLocale::Chinese, QStringLiteral("中文")},
        {QLocale::Arabic, QStringLiteral("العربية")},
    };
    if (const auto plain = plainNames.constFind(locale.language()); plain != plainNames.constEnd())
        return *plain;
    const QLocale world(locale.language(), QLocale::World);
    // QLocale falls back to other data when it has none for the request, so the language is
    // checked before its name is used. The possibly regional name is the last resort.
    if (world.language() == locale.language() && !world.nativeLanguageName().isEmpty())
        return world.nativeLanguageName();
    return locale.nativeLanguageName();
}

QVariantList toVariantList(const QList<double> &values)
{
    QVariantList list;
    for (double value : values)
        list.append(value);
    return list;
}

int indexOfValue(const QList<double> &values, double value)
{
    for (int i = 0; i < values.size(); ++i) {
        // Tolerates rounding in a stored double. The tolerance is relative and would not work
        // around zero, so the lists must not contain 0.
        if (qFuzzyCompare(values.at(i), value))
            return i;
    }
    return -1;
}
} // namespace

int VoiceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdentifierRole:
        return row.voice.identifier;
    case NameRole:
    case Qt::DisplayRole:
        return row.voice.name;
    case LanguageRole:
        return row.voice.language;
    case SectionRole:
        return row.sectionTitle;
    case FirstInSectionRole:
        return row.first;
    case LastInSectionRole:
        return row.last;
    default:
        return {};
    }
}

QHash<int, QByteArray> VoiceListModel::roleNames() const
{
    // These names replace the base class's defaults, so a delegate can use only the names listed
    // here.
    return {{IdentifierRole, "identifier"},
            {NameRole, "name"},
            {LanguageRole, "language"},
            {SectionRole, "sectionTitle"},
            {FirstInSectionRole, "firstInSection"},
            {LastInSectionRole, "lastInSection"}};
}

void VoiceListModel::setSections(const QList<VoiceSection> &sections)
{
    beginResetModel();
    m_rows.clear();
    for (const VoiceSection &section : sections) {
        // Sections of two voices and one voice become three rows with first/last flags true/false,
        // false/true and true/true. A section without voices adds no row.
        for (qsizetype i = 0; i < section.voices.size(); ++i)
            m_rows.append(
                {section.voices.at(i), section.title, i == 0, i == section.voices.size() - 1});
    }
    endResetModel();
}

// Searches the rows now shown, so a voice hidden by the search gives -1 just like an unknown one.
int VoiceListModel::rowOf(const QString &identifier) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).voice.identifier == identifier)
            return i;
    }
    return -1;
}

VoicesVM::VoicesVM(QObject *parent) : QObject(parent), m_speech(new SpeechManager(this))
{
    connect(m_speech, &SpeechManager::isSpeakingChanged, this, &VoicesVM::isSpeakingChanged);
    connect(m_speech, &SpeechManager::currentVoiceIdentifierChanged, this,
            &VoicesVM::currentVoiceIdentifierChanged);
    // Speed and pitch are watched here because SpeechManager passes on only the change of voice.
    connect(&Services::get<Preferences>(), &Preferences::changed, this, [this](const QString &key) {
        if (key == PreferenceKeys::selectedVoiceSpeed)
            Q_EMIT speedIndexChanged();
        else if (key == PreferenceKeys::selectedVoicePitch)
            Q_EMIT pitchIndexChanged();
    });
}

QString VoicesVM::sectionTitle(const QString &language)
{
    const QString tag = SpeechEngine::normalizedLanguage(language);
    const QLocale locale(tag);
    const QStringList parts = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // QLocale may answer a tag it does not know with the C locale or another language. Unless the
    // tag's own first part names the resulting language, the title stays the language string as
    // given.
    const bool known = locale.language() != QLocale::C && !parts.isEmpty() &&
                       QLocale::codeToLanguage(parts.first()) == locale.language();
    const QString languageName = known ? capitalized(plainNativeLanguageName(locale)) : QString();
    QString title = languageName.isEmpty() ? language : languageName;
    // A region only when the tag names one (the last part, two letters or three digits).
    const bool namesRegion =
        parts.size() > 1 && QLocale::codeToTerritory(parts.last()) != QLocale::AnyTerritory;
    // QLocale fills in a likely region by itself, so the tag must name one: "fr-FR" gives
    // "Français (France)", while "fr" gives only "Français". A script as the last part, as in
    // "zh-Hant", does not count as a region.
    if (known && namesRegion) {
        const QString region = locale.nativeTerritoryName();
        if (!region.isEmpty())
            title += QStringLiteral(" (") + region + QLatin1Char(')');
    }
    return title;
}

QList<VoiceSection> VoicesVM::buildSections(const QList<SpeechVoice> &voices)
{
    QList<VoiceSection> sections;
    // Holds positions, not pointers, because appending to the list can move its sections in
    // memory.
    QHash<QString, qsizetype> byLanguage;
    for (const SpeechVoice &voice : voices) {
        auto found = byLanguage.constFind(voice.language);
        if (found == byLanguage.constEnd()) {
            // The size before the append is the position the new section is about to take.
            found = byLanguage.insert(voice.language, sections.size());
            sections.append({voice.language, sectionTitle(voice.language), {}});
        }
        sections[*found].voices.append(voice);
    }
    for (VoiceSection &section : sections) {
        // Stable, so voices with equal names keep the order in which they were passed in.
        std::stable_sort(section.voices.begin(), section.voices.end(),
                         [](const SpeechVoice &a, const SpeechVoice &b) {
                             return codePointLess(a.name, b.name);
                         });
    }
    // Sorting the sections has to wait until the grouping is done, since it makes the positions in
    // byLanguage stale.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const VoiceSection &a, const VoiceSection &b) {
                         return codePointLess(a.title, b.title);
                     });
    return sections;
}

QList<VoiceSection> VoicesVM::filteredSections() const
{
    if (m_searchText.isEmpty())
        return m_sections;
    // Both sides are lower-cased, and the language tag is searched as well as the name: "FR" finds
    // a voice tagged "fr-FR". The section title is not searched, and spaces in the search text
    // count.
    const QString needle = m_searchText.toLower();
    QList<VoiceSection> filtered;
    for (const VoiceSection &section : m_sections) {
        // Matches go into a fresh section, so m_sections stays complete and a shorter search can
        // bring voices back.
        VoiceSection kept{section.id, section.title, {}};
        for (const SpeechVoice &voice : section.voices) {
            if (voice.name.toLower().contains(needle) || voice.language.toLower().contains(needle))
                kept.voices.append(voice);
        }
        if (!kept.voices.isEmpty())
            filtered.append(kept);
    }
    return filtered;
}

bool VoicesVM::showsEmptyState() const
{
    // Having no voices without a search does not count as the empty state.
    return !m_searchText.isEmpty() && filteredSections().isEmpty();
}

void VoicesVM::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Handlers of searchTextChanged still see the old rows; sectionsChanged announces the new
    // ones.
    refreshRows();
}

void VoicesVM::refreshRows()
{
    m_rows.setSections(filteredSections());
    // sectionCount and showsEmptyState are computed at each read, so this signal is what makes
    // bindings read them again. It has to follow the update of the rows.
    Q_EMIT sectionsChanged();
}

void VoicesVM::loadVoiceSections()
{
    m_sections = buildSections(Services::get<SpeechEngine>().voices());
    refreshRows();
}

void VoicesVM::appear()
{
    // If the engine had no voices, the sections are still empty and the next appearance asks
    // again.
    if (m_sections.isEmpty())
        loadVoiceSections();
}

void VoicesVM::disappear()
{
    m_speech->stopSpeaking();
}

void VoicesVM::selectVoice(const QString &identifier)
{
    HapticTick::selection();
    // Ends a preview still running with the previous voice before the new choice is stored.
    m_speech->stopSpeaking();
    Services::get<Preferences>().setValue(PreferenceKeys::selectedVoiceID, identifier);
}

void VoicesVM::togglePreview()
{
    if (m_speech->isSpeaking())
        m_speech->stopSpeaking();
    else
        m_speech->speak(previewSentence, m_speech->currentVoiceIdentifier());
}

void VoicesVM::downloadMore()
{
    HapticTick::selection();
    Q_EMIT scrollToInstructionsRequested();
}

void VoicesVM::syncVoices()
{
    HapticTick::selection();
    // The reload has to come first, because loadVoiceSections() takes the engine's list as it
    // stands.
    Services::get<SpeechEngine>().reloadVoices();
    loadVoiceSections();
}

QVariantList VoicesVM::speedValues() const
{
    return toVariantList(kSpeeds);
}

QVariantList VoicesVM::pitchValues() const
{
    return toVariantList(kPitches);
}

int VoicesVM::speedIndex() const
{
    // An unset preference reads as 0.5 and gives index 1; a stored 0.6 gives 2.
    return indexOfValue(kSpeeds, Services::get<Preferences>().doubleValue(
                                     PreferenceKeys::selectedVoiceSpeed, kDefaultSpeed));
}

int VoicesVM::pitchIndex() const
{
    return indexOfValue(kPitches, Services::get<Preferences>().doubleValue(
                                      PreferenceKeys::selectedVoicePitch, kDefaultPitch));
}

void VoicesVM::setSpeedIndex(int index)
{
    // An index outside the list, such as -1 for no selection, changes nothing. speedIndexChanged
    // is not emitted here but follows from the preference's own change signal.
    if (index >= 0 && index < kSpeeds.size())
        Services::get<Preferences>().setValue(PreferenceKeys::selectedVoiceSpeed,
                                              kSpeeds.at(index));
}

void VoicesVM::setPitchIndex(int index)
{
    // Works like setSpeedIndex(): index 2 stores 1.5, and index 3 is ignored.
    if (index >= 0 && index < kPitches.size())
        Services::get<Preferences>().setValue(PreferenceKeys::selectedVoicePitch,
                                              kPitches.at(index));
}

void VoicesVM::openSpeechSettings()
{
    const QUrl url(speechSettingsUrl);
    if (!url.isValid())
        return;
    Services::get<UrlOpener>().open(url);
}
