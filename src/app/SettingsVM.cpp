/*
 * Backs the settings screen: outgoing links, options kept in the preferences, sync status texts
 * and flags for the open sub-screens. Links are read once, in the constructor, and pass through
 * linkFrom(), which turns an unusable one into an empty URL that open() ignores. Setters of stored
 * options write only a changed value and emit nothing themselves; the preferences' change signal,
 * matched by key, does that. The presented flags live in this object alone, so their setters emit
 * directly.
 */
#include "app/SettingsVM.h"

#include "platform/DeploymentSettings.h"
#include "platform/Haptics.h"
#include "platform/LogCategories.h"
#include "platform/Pasteboard.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

// Marked for translation only; statusText() passes them to tr() when a text is needed.
const char *const kSyncInProgress = QT_TRANSLATE_NOOP("SettingsVM", "Sync In Progress");
const char *const kSyncSuccessful = QT_TRANSLATE_NOOP("SettingsVM", "Sync Successful");
const char *const kSyncFailed = QT_TRANSLATE_NOOP("SettingsVM", "Sync Failed");
const char *const kSyncDidNotStart = QT_TRANSLATE_NOOP("SettingsVM", "Sync Did Not Start");

const QString kVersionPrefix = QStringLiteral("v");
const QString kWriteReviewQuery = QStringLiteral("mt=8&action=write-review");

// Links the rows may hand to the system: web pages and the store's own scheme.
const QStringList kLinkSchemes = {QStringLiteral("https"), QStringLiteral("http"),
                                  QStringLiteral("itms-apps")};

} // namespace

SettingsVM::SettingsVM(QObject *parent) : QObject(parent)
{
    // The store URL has to be read first, because the review link is built from it when none is
    // configured. With neither configured, both stay empty.
    m_storeUrl = linkFrom(DeploymentSettings::value(DeploymentSettings::StoreUrl));
    m_reviewUrl = linkFrom(DeploymentSettings::value(DeploymentSettings::ReviewUrl));
    if (m_reviewUrl.isEmpty())
        m_reviewUrl = writeReviewUrl(m_storeUrl);
    m_privacyPolicyUrl = linkFrom(DeploymentSettings::value(DeploymentSettings::PrivacyPolicyUrl));
    m_termsOfUseUrl = linkFrom(DeploymentSettings::value(DeploymentSettings::TermsOfUseUrl));

    // A new stored option needs a branch here as well as its getter and setter, since this is
    // where its notification comes from, whether the change was made here or on another screen.
    connect(&Services::get<Preferences>(), &Preferences::changed, this, [this](const QString &key) {
        if (key == PreferenceKeys::hapticFeedback)
            Q_EMIT hapticsEnabledChanged();
        else if (key == PreferenceKeys::selectedAgeLevel)
            Q_EMIT selectedAgeLevelChanged();
        else if (key == PreferenceKeys::rememberConversation)
            Q_EMIT rememberConversationChanged();
        else if (key == PreferenceKeys::explainForAgeLevel)
            Q_EMIT explainForAgeLevelChanged();
        else if (key == PreferenceKeys::sendPhotoWithQuestion)
            Q_EMIT sendPhotoWithQuestionChanged();
    });
}

// The order counts, because defaultAgeLevel() returns the first entry. setSelectedAgeLevel()
// accepts only these strings, so after changing one, a value already stored with the old text no
// longer matches a choice.
const QStringList &SettingsVM::ageLevelChoices()
{
    // Built on the first call and kept until the program ends, so the references returned here and
    // by defaultAgeLevel() stay valid.
    static const QStringList levels = {PreferenceKeys::defaultAgeLevel, QStringLiteral("14-17"),
                                       QStringLiteral("11-13"), QStringLiteral("4-10")};
    return levels;
}

const QString &SettingsVM::defaultAgeLevel()
{
    return ageLevelChoices().constFirst();
}

// A running sync shows its start and a finished one its end, successful or not, in local time and
// the locale's short format. One that has not started carries no date.
SettingsVM::StatusText SettingsVM::statusText(const SyncState &state, const QLocale &locale)
{
    const auto format = [&locale](const QDateTime &date) {
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    };
    // Without a default label, the compiler can warn when a new kind is added and has no case
    // here.
    switch (state.kind) {
    case SyncState::Kind::InProgress:
        return {tr(kSyncInProgress), format(state.started)};
    case SyncState::Kind::Succeeded:
        return {tr(kSyncSuccessful), format(state.ended)};
    case SyncState::Kind::Failed:
        return {tr(kSyncFailed), format(state.ended)};
    case SyncState::Kind::NotStarted:
        break;
    }
    return {tr(kSyncDidNotStart), std::nullopt};
}

QVariantMap SettingsVM::statusTextOf(const SyncState &state) const
{
    const StatusText text = statusText(state);
    QVariantMap map{{QStringLiteral("title"), text.title}};
    // The key is left out rather than set to an empty text, so QML reads the date as undefined
    // when there is none.
    if (text.date)
        map.insert(QStringLiteral("date"), *text.date);
    return map;
}

QVariantMap SettingsVM::statusTextFor(SyncMonitor *monitor) const
{
    // No monitor gives an empty title, which differs from a monitor whose sync has not started:
    // that one gets the "Sync Did Not Start" text.
    if (!monitor)
        return {{QStringLiteral("title"), QString()}};
    return statusTextOf(monitor->importState());
}

void SettingsVM::setSupportViewPresented(bool presented)
{
    // Setting the same value again emits nothing, which stops a two-way binding from notifying in
    // circles. The four setters below keep the same rule.
    if (presented == m_supportViewPresented)
        return;
    m_supportViewPresented = presented;
    Q_EMIT supportViewPresentedChanged();
}

void SettingsVM::setVoicesViewPresented(bool presented)
{
    if (presented == m_voicesViewPresented)
        return;
    m_voicesViewPresented = presented;
    Q_EMIT voicesViewPresentedChanged();
}

void SettingsVM::setRecognitionLanguagesViewPresented(bool presented)
{
    if (presented == m_recognitionLanguagesViewPresented)
        return;
    m_recognitionLanguagesViewPresented = presented;
    Q_EMIT recognitionLanguagesViewPresentedChanged();
}

void SettingsVM::setCloudAccountViewPresented(bool presented)
{
    if (presented == m_cloudAccountViewPresented)
        return;
    m_cloudAccountViewPresented = presented;
    Q_EMIT cloudAccountViewPresentedChanged();
}

void SettingsVM::setModelViewPresented(bool presented)
{
    if (presented == m_modelViewPresented)
        return;
    m_modelViewPresented = presented;
    Q_EMIT modelViewPresentedChanged();
}

bool SettingsVM::hapticsEnabled() const
{
    // Counts as on while nothing is stored, unlike the three switches below, which count as off.
    return Services::get<Preferences>().boolValue(PreferenceKeys::hapticFeedback, true);
}

void SettingsVM::setHapticsEnabled(bool enabled)
{
    // The comparison is with the value in effect, fallback included: passing true while nothing is
    // stored writes nothing, and passing false stores the first entry.
    if (enabled != hapticsEnabled())
        Services::get<Preferences>().setValue(PreferenceKeys::hapticFeedback, enabled);
}

bool SettingsVM::rememberConversation() const
{
    return Services::get<Preferences>().boolValue(PreferenceKeys::rememberConversation, false);
}

void SettingsVM::setRememberConversation(bool remember)
{
    if (remember != rememberConversation())
        Services::get<Preferences>().setValue(PreferenceKeys::rememberConversation, remember);
}

bool SettingsVM::explainForAgeLevel() const
{
    return Services::get<Preferences>().boolValue(PreferenceKeys::explainForAgeLevel, false);
}

void SettingsVM::setExplainForAgeLevel(bool explain)
{
    if (explain != explainForAgeLevel())
        Services::get<Preferences>().setValue(PreferenceKeys::explainForAgeLevel, explain);
}

bool SettingsVM::sendPhotoWithQuestion() const
{
    return Services::get<Preferences>().boolValue(PreferenceKeys::sendPhotoWithQuestion, false);
}

void SettingsVM::setSendPhotoWithQuestion(bool send)
{
    if (send != sendPhotoWithQuestion())
        Services::get<Preferences>().setValue(PreferenceKeys::sendPhotoWithQuestion, send);
}

QString SettingsVM::selectedAgeLevel() const
{
    return Services::get<Preferences>().stringValue(PreferenceKeys::selectedAgeLevel,
                                                    defaultAgeLevel());
}

void SettingsVM::setSelectedAgeLevel(const QString &level)
{
    // An unknown level is ignored and the stored one stays.
    if (!ageLevelChoices().contains(level) || level == selectedAgeLevel())
        return;
    Services::get<Preferences>().setValue(PreferenceKeys::selectedAgeLevel, level);
}

QString SettingsVM::versionText() const
{
    return kVersionPrefix + QCoreApplication::applicationVersion();
}

QUrl SettingsVM::linkFrom(const QString &value)
{
    // Strict mode rejects malformed text that QUrl would otherwise try to repair. Blanks around
    // the value are trimmed first, then a host and a listed scheme are required, so an "ftp" link
    // or a web scheme without a host comes back empty.
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !kLinkSchemes.contains(url.scheme().toLower()))
        return {};
    return url;
}

QUrl SettingsVM::writeReviewUrl(const QUrl &storePage)
{
    if (storePage.isEmpty())
        return {};
    QUrl url = storePage;
    // setQuery() replaces the whole query rather than adding to it: a page ending in "?id=1" ends
    // in "?mt=8&action=write-review" instead.
    url.setQuery(kWriteReviewQuery);
    return url;
}

void SettingsVM::open(const QUrl &url)
{
    if (url.isEmpty())
        return;
    // A refusal is only logged; callers get no result, so the screen shows nothing about it.
    if (!Services::get<UrlOpener>().open(url))
        qCDebug(lcSettings) << "Could not open" << url.toDisplayString();
}

void SettingsVM::openReview()
{
    open(m_reviewUrl);
}

void SettingsVM::openPrivacyPolicy()
{
    open(m_privacyPolicyUrl);
}

void SettingsVM::openTermsOfUse()
{
    open(m_termsOfUseUrl);
}

void SettingsVM::copyShareLink()
{
    if (canShare())
        Services::get<Pasteboard>().setString(m_storeUrl.toString());
}

void SettingsVM::mailShareLink()
{
    if (!canShare())
        return;
    // The link is percent-encoded because a "&" or "#" in it would otherwise end the body early;
    // "&" becomes "%26". The finished URL goes straight to open(), since linkFrom() would turn
    // away the mailto scheme.
    open(QUrl(QStringLiteral("mailto:?body=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(m_storeUrl.toString())),
              QUrl::StrictMode));
}

bool SettingsVM::hasHapticDevice() const
{
    return Services::get<Haptics>().hasDevice();
}
