#pragma once

#include "history/SyncMonitor.h"

#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The settings screen's state, one per presentation: the sheet flags, the two stored
// preferences (age level and haptics, read and written through the preferences so that
// every screen sees a change at once), the links of the Support section and the status
// text of the sync row.
class SettingsVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool supportViewPresented READ supportViewPresented WRITE setSupportViewPresented
                   NOTIFY supportViewPresentedChanged)
    Q_PROPERTY(bool voicesViewPresented READ voicesViewPresented WRITE setVoicesViewPresented NOTIFY
                   voicesViewPresentedChanged)
    Q_PROPERTY(
        bool recognitionLanguagesViewPresented READ recognitionLanguagesViewPresented WRITE
            setRecognitionLanguagesViewPresented NOTIFY recognitionLanguagesViewPresentedChanged)
    Q_PROPERTY(bool cloudAccountViewPresented READ cloudAccountViewPresented WRITE
                   setCloudAccountViewPresented NOTIFY cloudAccountViewPresentedChanged)
    Q_PROPERTY(bool modelViewPresented READ modelViewPresented WRITE setModelViewPresented NOTIFY
                   modelViewPresentedChanged)
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY
                   hapticsEnabledChanged)
    Q_PROPERTY(QString selectedAgeLevel READ selectedAgeLevel WRITE setSelectedAgeLevel NOTIFY
                   selectedAgeLevelChanged)
    Q_PROPERTY(QStringList ageLevels READ ageLevels CONSTANT)
    // Tutoring choices, all off until the student turns them on.
    Q_PROPERTY(bool rememberConversation READ rememberConversation WRITE setRememberConversation
                   NOTIFY rememberConversationChanged)
    Q_PROPERTY(bool explainForAgeLevel READ explainForAgeLevel WRITE setExplainForAgeLevel NOTIFY
                   explainForAgeLevelChanged)
    Q_PROPERTY(bool sendPhotoWithQuestion READ sendPhotoWithQuestion WRITE setSendPhotoWithQuestion
                   NOTIFY sendPhotoWithQuestionChanged)
    // The haptics switch is offered only where a haptic device exists.
    Q_PROPERTY(bool hasHapticDevice READ hasHapticDevice CONSTANT)
    Q_PROPERTY(QUrl reviewUrl READ reviewUrl CONSTANT)
    Q_PROPERTY(QUrl storeUrl READ storeUrl CONSTANT)
    Q_PROPERTY(QUrl privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QUrl termsOfUseUrl READ termsOfUseUrl CONSTANT)
    Q_PROPERTY(bool canReview READ canReview CONSTANT)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
    Q_PROPERTY(bool canOpenPrivacyPolicy READ canOpenPrivacyPolicy CONSTANT)
    Q_PROPERTY(bool canOpenTermsOfUse READ canOpenTermsOfUse CONSTANT)
    // "v" followed by the app's version, or "v" alone when it has none.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    struct StatusText {
        QString title;
        std::optional<QString> date;
        bool operator==(const StatusText &) const = default;
    };

    explicit SettingsVM(QObject *parent = nullptr);

    static const QStringList &ageLevelChoices();
    static const QString &defaultAgeLevel();

    // The sync row's title and date for the import state; dates in the short date and
    // time formats of `locale`.
    static StatusText statusText(const SyncState &state, const QLocale &locale = QLocale());
    // The same for QML: {"title": …, "date": … or undefined}.
    Q_INVOKABLE QVariantMap statusTextOf(const SyncState &state) const;
    // The status text of `monitor`'s import state (an empty title without a monitor).
    Q_INVOKABLE QVariantMap statusTextFor(SyncMonitor *monitor) const;

    bool supportViewPresented() const { return m_supportViewPresented; }
    void setSupportViewPresented(bool presented);
    bool voicesViewPresented() const { return m_voicesViewPresented; }
    void setVoicesViewPresented(bool presented);
    bool recognitionLanguagesViewPresented() const { return m_recognitionLanguagesViewPresented; }
    void setRecognitionLanguagesViewPresented(bool presented);
    bool cloudAccountViewPresented() const { return m_cloudAccountViewPresented; }
    void setCloudAccountViewPresented(bool presented);

    bool modelViewPresented() const { return m_modelViewPresented; }
    void setModelViewPresented(bool presented);

    bool hapticsEnabled() const;
    void setHapticsEnabled(bool enabled);
    QString selectedAgeLevel() const;
    void setSelectedAgeLevel(const QString &level);
    QStringList ageLevels() const { return ageLevelChoices(); }
    bool rememberConversation() const;
    void setRememberConversation(bool remember);
    bool explainForAgeLevel() const;
    void setExplainForAgeLevel(bool explain);
    bool sendPhotoWithQuestion() const;
    void setSendPhotoWithQuestion(bool send);
    bool hasHapticDevice() const;

    QUrl reviewUrl() const { return m_reviewUrl; }
    QUrl storeUrl() const { return m_storeUrl; }
    QUrl privacyPolicyUrl() const { return m_privacyPolicyUrl; }
    QUrl termsOfUseUrl() const { return m_termsOfUseUrl; }
    bool canReview() const { return !m_reviewUrl.isEmpty(); }
    bool canShare() const { return !m_storeUrl.isEmpty(); }
    bool canOpenPrivacyPolicy() const { return !m_privacyPolicyUrl.isEmpty(); }
    bool canOpenTermsOfUse() const { return !m_termsOfUseUrl.isEmpty(); }
    QString versionText() const;

    // The Support rows. Each hands its link to the system URL opener; a link that is not
    // configured does nothing, and a link the system cannot open shows nothing either.
    Q_INVOKABLE void openReview();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openTermsOfUse();
    // Sharing the store page: onto the pasteboard, or into a new mail.
    Q_INVOKABLE void copyShareLink();
    Q_INVOKABLE void mailShareLink();

    // A configured link, or an empty URL when the value is missing or not a web or store
    // link. Exposed for tests.
    static QUrl linkFrom(const QString &value);
    // The write-review link for a store page.
    static QUrl writeReviewUrl(const QUrl &storePage);

Q_SIGNALS:
    void supportViewPresentedChanged();
    void voicesViewPresentedChanged();
    void recognitionLanguagesViewPresentedChanged();
    void cloudAccountViewPresentedChanged();
    void modelViewPresentedChanged();
    void hapticsEnabledChanged();
    void selectedAgeLevelChanged();
    void rememberConversationChanged();
    void explainForAgeLevelChanged();
    void sendPhotoWithQuestionChanged();

private:
    static void open(const QUrl &url);

    bool m_supportViewPresented = false;
    bool m_voicesViewPresented = false;
    bool m_recognitionLanguagesViewPresented = false;
    bool m_cloudAccountViewPresented = false;
    bool m_modelViewPresented = false;
    QUrl m_reviewUrl;
    QUrl m_storeUrl;
    QUrl m_privacyPolicyUrl;
    QUrl m_termsOfUseUrl;
};
