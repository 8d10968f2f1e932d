#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class QJSEngine;
class QJSValue;

// The MathJax side of MathEngine, living on the engine's worker thread: evaluates the
// bundled script in its own QJSEngine the first time a formula comes, then draws each
// formula into SVG, and says it in words once the speech rules are loaded (at the first
// formula asked for in words; they load on this thread's event loop).
class MathWorker : public QObject {
    Q_OBJECT
public:
    explicit MathWorker(const QString &script);
    ~MathWorker() override;

    bool isLoaded() const { return m_loaded; }

public Q_SLOTS:
    // The formula's SVG; empty when TeX cannot read it or the script is missing.
    QByteArray renderSvg(const QString &tex, bool display);
    // The same, announced through rendered().
    void render(const QString &key, const QString &tex, bool display);
    // The formula in words, announced through spoken() (empty when TeX cannot read it or
    // the speech rules failed to load).
    void speak(const QString &key, const QString &tex, bool display);

Q_SIGNALS:
    void rendered(const QString &key, const QByteArray &svg);
    void spoken(const QString &key, const QString &words);

private:
    struct SpeechRequest {
        QString key;
        QString tex;
        bool display = false;
    };

    bool load();
    QJSValue mathObject() const;
    QString speechState() const;
    QString wordsOf(const QString &tex, bool display);
    void answerWaitingSpeech();

    QString m_script;
    std::unique_ptr<QJSEngine> m_engine;
    bool m_tried = false;
    std::atomic<bool> m_loaded = false;
    // Asked for in words while the speech rules load; the timer looks for the end of it.
    QList<SpeechRequest> m_waitingSpeech;
    QTimer *m_speechLoading = nullptr;
    QElapsedTimer m_speechLoadStarted;
};
