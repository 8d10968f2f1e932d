#pragma once

#include <QObject>
#include <memory>

// The device's network path: satisfied (some route out exists) or not. Updates come as
// `pathUpdated` once start() was called; while nothing is known, nothing is reported.
class NetworkPath : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkPath() override = default;

    static std::shared_ptr<NetworkPath> createDefault();

    // Starts watching (once); the current path, if known, is reported right after each call.
    virtual void start() = 0;

Q_SIGNALS:
    void pathUpdated(bool satisfied);
};

// QNetworkInformation's reachability. The default backend needs NetworkManager; without
// it the glib backend is tried. With no backend, or while the backend answers "unknown",
// nothing is reported. Local, site and internet reachability count as satisfied.
class SystemNetworkPath : public NetworkPath {
    Q_OBJECT
public:
    using NetworkPath::NetworkPath;
    void start() override;

    // The loaded backend's name, empty when none loaded.
    static QString backendName();

private:
    void report();
    bool m_started = false;
};
