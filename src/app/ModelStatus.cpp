/*
 * Derives, from the shared model settings and the preferences, the text and the banner decision
 * that screens show about the model connection. The getters keep no copy: they ask their source on
 * each call, and changes from either source are passed on as one signal.
 */
#include "app/ModelStatus.h"

#include "app/ModelSettingsVM.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

ModelStatus::ModelStatus(QObject *parent)
    : QObject(parent), m_settings(Services::shared<ModelSettings>())
{
    connect(m_settings.get(), &ModelSettings::changed, this, &ModelStatus::changed);
    // Deployment values in the preferences file and the onboarding's flag change it too.
    connect(&Services::get<Preferences>(), &Preferences::changed, this, &ModelStatus::changed);
    // Loading starts after both connections are made, so a change reported during the load is
    // passed on too.
    m_settings->load();
}

QString ModelStatus::statusText() const
{
    if (!connected())
        return ModelSettingsVM::notConnectedText;
    return m_settings->connection().kind == ModelConnection::Kind::Relay
               ? ModelSettingsVM::relayConnectedText
               : ModelSettingsVM::serverConnectedText;
}

bool ModelStatus::offersBanner() const
{
    return shouldOffer() &&
           Services::get<Preferences>().boolValue(PreferenceKeys::onboardingPresented);
}
