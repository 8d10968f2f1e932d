#pragma once

#include "output/SpeechManager.h"
#include "platform/SpeechEngine.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>

// The installed voices of one language.
struct VoiceSection {
    QString id;    // the voices' language ("en-US")
    QString title; // the language's name in that language, with the region: "Français (France)"
    QList<SpeechVoice> voices; // sorted by name
};

// The rows the voice list shows: the voices of the sections that match the search, each
// carrying its section's title for the list's section headers.
class VoiceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        IdentifierRole = Qt::UserRole + 1,
        NameRole,
        LanguageRole,
        SectionRole,
        FirstInSectionRole,
        LastInSectionRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSections(const QList<VoiceSection> &sections);
    int rowOf(const QString &identifier) const;

private:
    struct Row {
        SpeechVoice voice;
        QString sectionTitle;
        bool first = false;
        bool last = false;
    };
    QList<Row> m_rows;
};

// The voice picker's state: sections of installed voices, search, the chosen voice, speed
// and pitch (stored straight into the preferences), and the preview.
class VoicesVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(VoiceListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY sectionsChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY sectionsChanged)
    Q_PROPERTY(QString currentVoiceIdentifier READ currentVoiceIdentifier NOTIFY
                   currentVoiceIdentifierChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(QVariantList speedValues READ speedValues CONSTANT)
    Q_PROPERTY(QVariantList pitchValues READ pitchValues CONSTANT)
    Q_PROPERTY(int speedIndex READ speedIndex NOTIFY speedIndexChanged)
    Q_PROPERTY(int pitchIndex READ pitchIndex NOTIFY pitchIndexChanged)
public:
    explicit VoicesVM(QObject *parent = nullptr);

    static const QString previewSentence;
    static const QString speechSettingsUrl;
    static const QString instructionsCellID;

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    VoiceListModel *rows() { return &m_rows; }

    // All sections, as built; and the ones the search leaves, with only matching voices.
    QList<VoiceSection> voiceSections() const { return m_sections; }
    QList<VoiceSection> filteredSections() const;
    int sectionCount() const { return int(filteredSections().size()); }
    // A search that matches no voice at all.
    bool showsEmptyState() const;

    QString currentVoiceIdentifier() const { return m_speech->currentVoiceIdentifier(); }
    bool isSpeaking() const { return m_speech->isSpeaking(); }
    SpeechManager *speechManager() { return m_speech; }

    QVariantList speedValues() const;
    QVariantList pitchValues() const;
    // The choice matching the stored number, or -1 when none does.
    int speedIndex() const;
    int pitchIndex() const;

    // The title of a language's section: the language's name in that language,
    // capitalised, then the region's name in parentheses when the tag names a region.
    static QString sectionTitle(const QString &language);
    // Groups voices by language, sorts voices by name and sections by title (plain
    // code-point order, case-sensitive).
    static QList<VoiceSection> buildSections(const QList<SpeechVoice> &voices);

    // The screen appears: builds the sections the first time.
    Q_INVOKABLE void appear();
    // The screen goes away (closed or dismissed): stops the preview.
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void selectVoice(const QString &identifier);
    Q_INVOKABLE void togglePreview();
    Q_INVOKABLE void downloadMore();
    Q_INVOKABLE void syncVoices();
    Q_INVOKABLE void setSpeedIndex(int index);
    Q_INVOKABLE void setPitchIndex(int index);
    Q_INVOKABLE void openSpeechSettings();
    Q_INVOKABLE int rowOfVoice(const QString &identifier) const { return m_rows.rowOf(identifier); }

Q_SIGNALS:
    void searchTextChanged();
    void sectionsChanged();
    void currentVoiceIdentifierChanged();
    void isSpeakingChanged();
    void speedIndexChanged();
    void pitchIndexChanged();
    // "Download More": the list scrolls the instructions row into view.
    void scrollToInstructionsRequested();

private:
    void loadVoiceSections();
    void refreshRows();

    SpeechManager *m_speech;
    QString m_searchText;
    QList<VoiceSection> m_sections;
    VoiceListModel m_rows;
};
