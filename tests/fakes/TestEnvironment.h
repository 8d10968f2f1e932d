#pragma once

#include "fakes/MemoryPreferences.h"
#include "platform/Services.h"

#include <QStandardPaths>
#include <memory>

// Puts a test in a clean world: XDG paths under the test folder, in-memory preferences,
// every other service at its default until the test installs a fake.
namespace TestEnvironment {

// A well-formed partial key that means nothing to anyone: four fields, 30 characters.
inline const QString partialKey = QStringLiteral("test0001|fake0002|relay003|k04");

inline std::shared_ptr<MemoryPreferences> reset()
{
    QStandardPaths::setTestModeEnabled(true);
    Services::clear();
    auto preferences = std::make_shared<MemoryPreferences>();
    Services::install<Preferences>(preferences);
    qputenv("OWLVANA_RELAY_PARTIAL_KEY", partialKey.toUtf8());
    qunsetenv("OWLVANA_RELAY_URL");
    qunsetenv("OWLVANA_OPENAI_API_KEY");
    qunsetenv("OWLVANA_ANALYTICS_ENDPOINT");
    return preferences;
}

} // namespace TestEnvironment
