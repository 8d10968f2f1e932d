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
// turned to grey, turned upright, levelled, and scaled so that its text lines are about
// `targetLineHeight` pixels high (measured with a layout pass first). It is read with the
// request's languages; with automatic language detection, orientation and script
// detection turns the page and adds a model only for a page plainly in another script.
// Language correction off means the dictionaries are not loaded; custom words go into the
// engine's user words.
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
    // An orientation verdict at this confidence or above turns the page; a weaker one down
    // to `weakOrientationConfidence` has the page read both ways, keeping the reading the
    // engine trusts more; below that the page is read as it is.
    static constexpr float clearOrientationConfidence = 2.0f;
    static constexpr float weakOrientationConfidence = 0.5f;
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
    // What orientation and script detection says about a page: the script (empty when
    // unknown) and the clockwise turn of the page, each with its confidence.
    struct PageVerdict {
        QString script;
        float scriptConfidence = 0;
        int orientation = 0;
        float orientationConfidence = 0;
    };
    PageVerdict detectScript(const QImage &grey);
    // One reading of a page (levelled and scaled first), with the mean confidence of its
    // words (0 to 100).
    struct Reading {
        TextRecognitionOutput output;
        float confidence = 0;
    };
    Reading read(tesseract::TessBaseAPI &api, QImage grey, const TextRecognitionRequest &request);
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
