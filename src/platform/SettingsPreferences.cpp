/*
 * Maps the storage hooks of Preferences onto one INI-format QSettings, which holds changes in
 * memory and writes them out later or on sync().
 */
#include "platform/SettingsPreferences.h"

#include <QStandardPaths>

SettingsPreferences::SettingsPreferences(const QString &filePath, QObject *parent)
    : Preferences(parent), m_settings(filePath, QSettings::IniFormat)
{
}

QString SettingsPreferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

QVariant SettingsPreferences::storedValue(const QString &key) const
{
    // An absent key gives an invalid QVariant.
    return m_settings.value(key);
}

void SettingsPreferences::store(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
}

void SettingsPreferences::erase(const QString &key)
{
    // Also removes any keys nested below this one.
    m_settings.remove(key);
}
