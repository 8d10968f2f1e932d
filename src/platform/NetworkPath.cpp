/*
 * Turns Qt's process-wide reachability into pathUpdated(true) or pathUpdated(false). The first
 * start() loads a backend and connects its change signal to report(); that start and later ones
 * also queue a report() of the current state. Changes and queued reports share that one method, so
 * both follow the same mapping.
 */
#include "platform/NetworkPath.h"

#include "platform/LogCategories.h"

#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QTimer>

namespace {

// An instance that already exists is reused, whoever loaded it. The glib lookup by name runs only
// after the lookup by feature has failed.
QNetworkInformation *loadBackend()
{
    if (QNetworkInformation::instance())
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadBackendByName(u"glib"))
        return QNetworkInformation::instance();
    qCInfo(lcNetworkPath) << "No network information backend loaded; the path stays unknown."
                          << "Available:" << QNetworkInformation::availableBackends();
    return nullptr;
}

} // namespace

QString SystemNetworkPath::backendName()
{
    auto *information = QNetworkInformation::instance();
    return information ? information->backendName() : QString();
}

void SystemNetworkPath::start()
{
    if (!m_started) {
        m_started = true;
        QNetworkInformation *information = loadBackend();
        // m_started is already true here, so later calls do not try to load again; their queued
        // report() finds no instance and emits nothing.
        if (!information)
            return;
        qCDebug(lcNetworkPath) << "Network information backend:" << information->backendName();
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                &SystemNetworkPath::report);
    }
    // The current path goes out from the event loop, to every listener that started it.
    QTimer::singleShot(0, this, &SystemNetworkPath::report);
}

void SystemNetworkPath::report()
{
    auto *information = QNetworkInformation::instance();
    if (!information)
        return;
    switch (information->reachability()) {
    // No signal goes out, so listeners keep the last state they were told.
    case QNetworkInformation::Reachability::Unknown:
        return;
    case QNetworkInformation::Reachability::Disconnected:
        Q_EMIT pathUpdated(false);
        return;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        Q_EMIT pathUpdated(true);
        return;
    }
}
