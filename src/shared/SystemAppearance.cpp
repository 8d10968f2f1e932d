/*
 * Holds one dark flag, first set from an environment override or the palette's window colour and
 * worked out again when the application object gets a palette change. Later values go through
 * setDark, which signals only when the flag really changes.
 */
#include "shared/SystemAppearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

SystemAppearance::SystemAppearance(QObject *parent) : QObject(parent), m_dark(darkFromSystem())
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void SystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

bool SystemAppearance::darkFromSystem()
{
    const QByteArray forced = qgetenv("OWLVANA_APPEARANCE");
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    // Lightness runs from 0 to 255: a window colour of #202020 gives 32 and counts as dark,
    // #f0f0f0 gives 240 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        setDark(darkFromSystem());
    return QObject::eventFilter(watched, event);
}
