/*
 * Resolves a preference in layers: the subclass's stored value, then the registered default, then
 * the caller's fallback. The typed getters convert what value() finds, and the three mutators
 * compare value() before and after so that changed() reports effective changes.
 */
#include "platform/Preferences.h"

QVariant Preferences::value(const QString &key, const QVariant &fallback) const
{
    const QVariant stored = storedValue(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key, fallback);
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : fallback;
}

int Preferences::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    // A failed conversion also yields the fallback: with "abc" stored, the result is `fallback`,
    // not the registered default.
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

double Preferences::doubleValue(const QString &key, double fallback) const
{
    bool ok = false;
    const double v = value(key).toDouble(&ok);
    return ok ? v : fallback;
}

QString Preferences::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : fallback;
}

void Preferences::setValue(const QString &key, const QVariant &newValue)
{
    const QVariant before = value(key);
    store(key, newValue);
    const QVariant after = value(key);
    // QVariant can call int 1 and double 1.0 equal, so the type is compared too.
    if (before != after || before.typeId() != after.typeId())
        Q_EMIT changed(key, after);
}

void Preferences::remove(const QString &key)
{
    const QVariant before = value(key);
    erase(key);
    // Erasing uncovers the registered default; if that equals the erased value, nothing is
    // emitted.
    const QVariant after = value(key);
    if (before != after)
        Q_EMIT changed(key, after);
}

void Preferences::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant before = value(it.key());
        m_registered.insert(it.key(), it.value());
        if (!hasStoredValue(it.key()) && before != it.value())
            Q_EMIT changed(it.key(), it.value());
    }
}
