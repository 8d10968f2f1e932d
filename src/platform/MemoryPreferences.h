#pragma once

#include "platform/Preferences.h"

#include <QVariantMap>

// Preferences that live only in memory, for this process: what a program gets when nobody
// installed real ones, and what tests install.
class MemoryPreferences : public Preferences {
    Q_OBJECT
public:
    using Preferences::Preferences;
    QVariantMap stored() const { return m_values; }

protected:
    QVariant storedValue(const QString &key) const override { return m_values.value(key); }
    void store(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void erase(const QString &key) override { m_values.remove(key); }

private:
    QVariantMap m_values;
};
