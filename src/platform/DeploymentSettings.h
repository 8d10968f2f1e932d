#pragma once

#include <QString>

// Values that differ per deployment (relay address and partial key, analytics endpoint,
// support address, store and policy links). They are never compiled in: each is read
// from its environment variable, else from the `deployment/` group of the preferences
// file, else it is empty.
namespace DeploymentSettings {

struct Key {
    const char *environmentVariable;
    const char *preferenceKey;
};

inline constexpr Key RelayUrl{"OWLVANA_RELAY_URL", "deployment/relayUrl"};
inline constexpr Key RelayPartialKey{"OWLVANA_RELAY_PARTIAL_KEY", "deployment/relayPartialKey"};
inline constexpr Key AnalyticsEndpoint{"OWLVANA_ANALYTICS_ENDPOINT",
                                       "deployment/analyticsEndpoint"};
inline constexpr Key AnalyticsAppId{"OWLVANA_ANALYTICS_APP_ID", "deployment/analyticsAppId"};
inline constexpr Key SupportEmail{"OWLVANA_SUPPORT_EMAIL", "deployment/supportEmail"};

QString value(const Key &key);

} // namespace DeploymentSettings
