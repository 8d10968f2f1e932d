/*
 * Looks a setting up at each call, without caching: a non-empty environment variable wins over the
 * preferences.
 */
#include "platform/DeploymentSettings.h"

#include "platform/Preferences.h"
#include "platform/Services.h"

namespace DeploymentSettings {

QString value(const Key &key)
{
    const QString fromEnvironment = qEnvironmentVariable(key.environmentVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (key.preferenceKey == nullptr)
        return QString();
    const QVariant stored = Services::get<Preferences>().value(QLatin1String(key.preferenceKey));
    // A stored value of another type, such as a number, counts as unset instead of being
    // converted.
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

} // namespace DeploymentSettings
