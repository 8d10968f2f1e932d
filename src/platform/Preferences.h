#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// The standard user defaults: stored values over an in-memory registration domain.
// A registered default is what value() gives while nothing is stored under the key; it
// never overwrites a stored value and is never written to disk.
class Preferences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Preferences() override = default;

    static std::shared_ptr<Preferences> createDefault();

    // The stored value, else the registered default, else `fallback`.
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback = false) const;
    int intValue(const QString &key, int fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void registerDefaults(const QVariantMap &defaults);
    bool hasStoredValue(const QString &key) const { return storedValue(key).isValid(); }

Q_SIGNALS:
    // Emitted once per changed key, after the change; `value` is what value(key) now gives.
    void changed(const QString &key, const QVariant &value);

protected:
    virtual QVariant storedValue(const QString &key) const = 0;
    virtual void store(const QString &key, const QVariant &value) = 0;
    virtual void erase(const QString &key) = 0;

private:
    QVariantMap m_registered;
};
