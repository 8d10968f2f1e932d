#pragma once

#include <QString>

// Values that differ per deployment (relay address and partial key, analytics endpoint,
// support address, store and policy links). They are never compiled in: each is read
// from its environment variable, else from the `deployment/` group of the preferences
// file, else it is empty. A key without a preference key is read from the environment only.
namespace DeploymentSettings {

struct Key {
    const char *environmentVariable;
    const char *preferenceKey; // nullptr: environment only
};

inline constexpr Key RelayUrl{"OWLVANA_RELAY_URL", "deployment/relayUrl"};
inline constexpr Key RelayPartialKey{"OWLVANA_RELAY_PARTIAL_KEY", "deployment/relayPartialKey"};
inline constexpr Key AnalyticsEndpoint{"OWLVANA_ANALYTICS_ENDPOINT",
                                       "deployment/analyticsEndpoint"};
inline constexpr Key AnalyticsAppId{"OWLVANA_ANALYTICS_APP_ID", "deployment/analyticsAppId"};
// The app's page in the store (shared from the settings), the store's write-review link
// (when unset, the store page with "?mt=8&action=write-review"), and the maker's
// privacy-policy and terms-of-use pages.
inline constexpr Key StoreUrl{"OWLVANA_STORE_URL", "deployment/storeUrl"};
inline constexpr Key ReviewUrl{"OWLVANA_REVIEW_URL", "deployment/reviewUrl"};
inline constexpr Key PrivacyPolicyUrl{"OWLVANA_PRIVACY_URL", "deployment/privacyPolicyUrl"};
inline constexpr Key TermsOfUseUrl{"OWLVANA_TERMS_URL", "deployment/termsOfUseUrl"};
// Development only: the provider's own key, for talking to an OpenAI-compatible server
// without a relay. A secret, so it comes from the environment and never from a file.
inline constexpr Key OpenAIApiKey{"OWLVANA_OPENAI_API_KEY", nullptr};
inline constexpr Key SupportEmail{"OWLVANA_SUPPORT_EMAIL", "deployment/supportEmail"};

QString value(const Key &key);

} // namespace DeploymentSettings
