#pragma once

#include "platform/TextRecognitionEngine.h"

#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

// Text recognition whose engine, Tesseract, lives in a module of its own (the
// owlvana_recognition library) that is loaded when recognition is first asked for. The
// program itself does not link Tesseract and Leptonica: they and the thirty-odd libraries
// they bring would cost the dynamic loader a third of its work before the first frame.
//
// The languages are read from the tessdata folder's listing, as the engine reads them,
// so that the settings screen never loads the module on the GUI thread. When the module
// cannot be loaded, `perform` answers with an error (and one warning is logged) and
// `prepare` does nothing.
class RecognitionModule : public TextRecognitionEngine {
public:
    // The module's one exported function: a new engine reading from the tessdata folder
    // `dataPath` (empty: the engine's default), which the caller owns and deletes while
    // the module stays loaded; null when it cannot make one.
    using Factory = TextRecognitionEngine *(*)(const QString &dataPath);
    static constexpr const char *factoryName = "owlvana_recognition_engine_v1";

    // `modulePath`: the module's file; empty: `installedPath()`. `dataPath` as for the engine.
    explicit RecognitionModule(QString modulePath = {}, QString dataPath = {});
    ~RecognitionModule() override;

    TextRecognitionOutput perform(const QImage &image,
                                  const TextRecognitionRequest &request) override;
    void prepare(const TextRecognitionRequest &request) override;
    QStringList installedLanguages() const override { return m_languages; }
    QStringList defaultLanguages() const override;

    // Whether the module has been loaded (it is never unloaded).
    bool isLoaded() const;

    // The module in the program's private library folder, found from the program's own
    // folder: ../lib/owlvana (the installation's library folder) from bin/ in an installed
    // tree, and likewise from src/, tests/ and bench/ in the build tree, where the module
    // is built into lib/owlvana.
    static QString installedPath();

private:
    // The module's engine, loading the module at the first call; null when it cannot be
    // loaded.
    TextRecognitionEngine *engine();

    const QString m_modulePath;
    const QString m_dataPath;
    const QStringList m_languages;
    mutable QMutex m_mutex; // guards the loading and the fields below
    QLibrary m_library;
    std::unique_ptr<TextRecognitionEngine> m_engine;
    bool m_loadTried = false;
};
