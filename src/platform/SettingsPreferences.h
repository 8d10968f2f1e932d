#pragma once

#include "platform/Preferences.h"

#include <QSettings>

// Preferences kept in an INI file (QSettings), by default the app's file in the XDG
// configuration directory.
class SettingsPreferences : public Preferences {
    Q_OBJECT
public:
    explicit SettingsPreferences(const QString &filePath, QObject *parent = nullptr);

    static QString defaultPath();
    QString filePath() const { return m_settings.fileName(); }
    void sync() { m_settings.sync(); }

protected:
    QVariant storedValue(const QString &key) const override;
    void store(const QString &key, const QVariant &value) override;
    void erase(const QString &key) override;

private:
    QSettings m_settings;
};
