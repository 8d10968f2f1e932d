/*
 * Returns the stored identifier, first replacing it with a new random UUID when the preference is
 * missing or malformed.
 */
#include "platform/InstallIdentifier.h"

#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QUuid>

namespace InstallIdentifier {

QString get()
{
    static const QString key = QStringLiteral("installIdentifier");
    auto &preferences = Services::get<Preferences>();
    QString identifier = preferences.stringValue(key);
    // Absent or damaged text parses to the null UUID.
    if (QUuid::fromString(identifier).isNull()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        preferences.setValue(key, identifier);
    }
    return identifier;
}

} // namespace InstallIdentifier
