/*
 * Times start-up by listening to the window's frames, printing a line at each milestone and ending
 * the process through its exit code: 0 once the home screen is drawn, 1 without a window, 2 when
 * the time limit passes first.
 */
#include "app/SelfTest.h"

#include "platform/ResidentMemory.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

SelfTest::SelfTest(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

void SelfTest::start()
{
    if (!m_window) {
        QCoreApplication::exit(1);
        return;
    }
    // frameSwapped may come from the render thread; the milestones are taken on this one.
    connect(m_window, &QQuickWindow::frameSwapped, this, &SelfTest::frameSwapped,
            Qt::QueuedConnection);
    QTimer::singleShot(kTimeLimitMs, this, [] { QCoreApplication::exit(2); });
}

QByteArray SelfTest::milestoneLine(const char *milestone)
{
    return QByteArray("Self-test: ") + milestone + ", resident " +
           QByteArray::number(residentMiB(), 'f', 1) + " MiB\n";
}

void SelfTest::frameSwapped()
{
    // Queued frames can still arrive after the last milestone; without this check they would print
    // it again.
    if (m_done || !m_window)
        return;
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        // Flushed at once, because stdout into a pipe is block-buffered and the line would reach
        // its reader late.
        std::fputs(milestoneLine("first frame").constData(), stdout);
        std::fflush(stdout);
    }
    // The home screen counts once a frame has drawn it.
    if (!m_window->property("homeScreenReady").toBool())
        return;
    m_done = true;
    std::fputs(milestoneLine("home screen").constData(), stdout);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}
