#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

// The run of `--self-test`: the window's first frame (the launch screen), then the first
// frame with the home screen in it, then quit. Each milestone is one line on standard
// output with the process's resident memory at that moment ("Self-test: first frame,
// resident 54.1 MiB"), which the start-up benchmark reads as it comes.
class SelfTest : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 20'000;

    // `window` is the app's root window; it exposes `homeScreenReady`.
    explicit SelfTest(QQuickWindow *window, QObject *parent = nullptr);
    void start();

    static QByteArray milestoneLine(const char *milestone);

private:
    void frameSwapped();

    QPointer<QQuickWindow> m_window;
    bool m_firstFrameSeen = false;
    bool m_done = false;
};
