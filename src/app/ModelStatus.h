#pragma once

#include "platform/ModelSettings.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>

// Whether a model is connected, for the screens that lead to the Model settings (the
// settings row, the onboarding's last page, the home screen's banner). `shouldOffer` waits
// until the keyring has been read, so nothing flashes up while the stored key is on its way.
class ModelStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool shouldOffer READ shouldOffer NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // The home screen's banner: once the onboarding has been shown, while no model is connected.
    Q_PROPERTY(bool offersBanner READ offersBanner NOTIFY changed)
public:
    explicit ModelStatus(QObject *parent = nullptr);

    bool connected() const { return m_settings->isConnected(); }
    bool loaded() const { return m_settings->isLoaded(); }
    bool shouldOffer() const { return loaded() && !connected(); }
    QString statusText() const;
    bool offersBanner() const;

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<ModelSettings> m_settings;
};
