#pragma once

#include "platform/TextRecognitionEngine.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// Text recognition on Tesseract 5's LSTM engine.
//
// A photo of a question is prepared the way the engine reads best: flattened onto white,
// turned to grey, and scaled so that its text lines are about `targetLineHeight` pixels
// high (measured with a layout pass first). With automatic language detection the
// script is found first (orientation and script detection) and every installed language
// model of that script is used, English first. Language correction off means the
// dictionaries are not loaded; custom words go into the engine's user words.
class TesseractEngine : public TextRecognitionEngine {
public:
    // `dataPath` is the tessdata folder; empty: $TESSDATA_PREFIX, else the system's.
    explicit TesseractEngine(QString dataPath = {});
    ~TesseractEngine() override;

    TextRecognitionOutput perform(const QImage &image,
                                  const TextRecognitionRequest &request) override;
    // Loads the models `perform` reads this request with (and script detection's when the
    // request detects the language), unless they are loaded already.
    void prepare(const TextRecognitionRequest &request) override;

    // Language models in the data folder (without "osd").
    QStringList installedLanguages() const override { return m_languages; }
    // The installed models that read `script` (a script name as orientation and script
    // detection reports it), English first; empty when none does.
    QStringList languagesForScript(const QString &script) const;

    // The installed models for a system language ("de_DE"): that language's model, then
    // English; only what is installed, English alone when the language has none.
    QStringList defaultLanguages(const QLocale &locale) const;
    // The same for the system's locale.
    QStringList defaultLanguages() const override;
    // The models a request reads with, before script detection: its languages that are
    // installed, in order, or the default languages when it names none of them.
    QStringList chosenLanguages(const TextRecognitionRequest &request) const;
    // How many times language models were loaded for recognition (not counting script
    // detection): a warm engine reads photo after photo without loading again.
    int modelLoads() const { return m_modelLoads.load(); }

    // Script detection adds a model of another script only at this confidence or above.
    static constexpr float plainScriptConfidence = 2.0f;
    // A page tilted by at least this much is levelled before it is read.
    static constexpr double minimumTiltDegrees = 0.5;
    // The pixel height of a text line the engine reads best.
    static constexpr int targetLineHeight = 48;
    // Readings below this mean confidence (0 to 100) are treated as noise.
    static constexpr float minimumLineConfidence = 40.0f;
    // Words further apart than this many line heights belong to separate observations.
    static constexpr double wordGapFactor = 3.0;

private:
    tesseract::TessBaseAPI *recognizer(const QStringList &languages,
                                       const TextRecognitionRequest &request, QString *error);
    QString detectScript(const QImage &grey, int *orientation, float *confidence);
    // Script detection's engine, loaded at first use; null when it cannot be loaded.
    tesseract::TessBaseAPI *scriptDetector();

    QString m_dataPath;
    QStringList m_languages;
    QMutex m_mutex; // one recognition at a time per engine; the APIs are reused
    QTemporaryDir m_dir;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    QString m_apiKey;
    std::atomic<int> m_modelLoads = 0;
    std::unique_ptr<tesseract::TessBaseAPI> m_osd;
    bool m_osdFailed = false;
};
