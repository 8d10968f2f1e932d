#pragma once

#include "output/MathPicture.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <optional>

class MathWorker;

// Turns TeX into pictures with MathJax, bundled into one script that runs in a QJSEngine
// on a worker thread of its own. The script is loaded at the first formula asked for
// (about a second), never at start-up. Pictures are kept by formula in memory and as SVG
// files in the cache folder, so a formula seen once (in any earlier session) is there at
// once. Formulas in words come from a second script (MathJax and the speech rule engine,
// owlvana-speech.js next to the first) on a second worker thread, loaded at the first
// formula asked for in words, and are kept the same way. One engine serves the process
// (`shared()`), created at its first use.
class MathEngine : public QObject {
    Q_OBJECT
public:
    // `script`: the bundled MathJax (the speech script is found next to it); `cacheFolder`:
    // where pictures and words are kept ("" keeps none).
    MathEngine(const QString &script, const QString &cacheFolder, QObject *parent = nullptr);
    ~MathEngine() override;

    static MathEngine &shared();
    // The bundle next to the installed program, else the one of the build tree;
    // OWLVANA_MATH_SCRIPT names another.
    static QString defaultScript();

    // A formula's name in the caches and in picture addresses.
    static QString keyOf(const QString &tex, bool display);

    // The formula's picture when it is known (an invalid one when the formula failed);
    // otherwise nothing, and the engine starts drawing it: `finished(key)` follows.
    // Main thread only.
    std::optional<MathPicture> picture(const QString &tex, bool display);
    // A known picture by key, from any thread (for the image provider).
    std::optional<MathPicture> pictureForKey(const QString &key) const;
    // Draws a formula and waits for it (exports, tests). Not from the worker thread.
    MathPicture renderNow(const QString &tex, bool display);

    // The formula in words ("x squared plus 1") when they are known (empty when the
    // formula has none); otherwise nothing, and the engine starts saying it: `spoken(key)`
    // follows. Main thread only.
    std::optional<QString> words(const QString &tex, bool display);
    // The same, without asking for words that are not known.
    std::optional<QString> knownWords(const QString &tex, bool display);
    // The same, waiting for the words (at most `limitMs`; the speech rules take about a
    // second to load). Main thread only.
    QString wordsNow(const QString &tex, bool display, int limitMs = 30000);

    // Whether the MathJax script has been loaded (it is loaded at the first formula).
    bool isLoaded() const;
    // Whether the speech script has been loaded (at the first formula asked for in words).
    bool isSpeechLoaded() const;

Q_SIGNALS:
    // picture() handed a formula to the worker.
    void requested(const QString &tex, bool display);
    // A formula asked for through picture() is drawn, or failed.
    void finished(const QString &key);
    // A formula asked for through words() is said, or has no words.
    void spoken(const QString &key);

private:
    void store(const QString &key, const MathPicture &picture);
    std::optional<MathPicture> fromDisk(const QString &key) const;

    QString m_cacheFolder;
    QThread m_thread;
    MathWorker *m_worker = nullptr;
    QThread m_speechThread;
    MathWorker *m_speechWorker = nullptr;
    mutable QMutex m_mutex; // guards m_pictures
    QHash<QString, MathPicture> m_pictures;
    QSet<QString> m_pending;
    QHash<QString, QString> m_words;
    QSet<QString> m_pendingWords;
};
