#pragma once

#include "fakes/MemoryCredentialStore.h"
#include "platform/MemoryPreferences.h"
#include "platform/Services.h"

#include <QStandardPaths>
#include <memory>

// Puts a test in a clean world: XDG paths under the test folder, in-memory preferences and
// keys (never the desktop's keyring), every other service at its default until the test
// installs a fake. A model counts as connected (a relay whose address never resolves, and
// the partial key below), as on an administered machine; tests of the way to connect one
// unset OWLVANA_RELAY_URL.
namespace TestEnvironment {

// The administrator's relay of the test world: .invalid names never resolve.
inline const QString relayUrl = QStringLiteral("https://relay.invalid");

// A well-formed partial key that means nothing to anyone: four fields, 30 characters.
inline const QString partialKey = QStringLiteral("test0001|fake0002|relay003|k04");

inline std::shared_ptr<MemoryPreferences> reset()
{
    QStandardPaths::setTestModeEnabled(true);
    Services::clear();
    auto preferences = std::make_shared<MemoryPreferences>();
    Services::install<Preferences>(preferences);
    Services::install<CredentialStore>(std::make_shared<MemoryCredentialStore>());
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", partialKey.toUtf8());
    qputenv("OWLVANA_RELAY_URL", relayUrl.toUtf8());
    qunsetenv("OWLVANA_OPENAI_API_KEY");
    qunsetenv("OWLVANA_ANALYTICS_ENDPOINT");
    return preferences;
}

} // namespace TestEnvironment
