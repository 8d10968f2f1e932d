/*
 * Builds the default cloud account on WebDAV, handing it the preferences and credential store that
 * Services shares with other users.
 */
#include "platform/CloudAccount.h"

#include "platform/CredentialStore.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/WebDavCloudAccount.h"

std::shared_ptr<CloudAccount> CloudAccount::createDefault()
{
    return std::make_shared<WebDavCloudAccount>(Services::shared<Preferences>(),
                                                Services::shared<CredentialStore>());
}
