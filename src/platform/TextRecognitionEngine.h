#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// On-device text recognition: finds the lines of text in a bitmap.

// What to recognise and how.
struct TextRecognitionRequest {
    enum class Level { Fast, Accurate };
    Level recognitionLevel = Level::Accurate;
    // Whether words may be corrected towards a language's dictionary.
    bool usesLanguageCorrection = true;
    // Whether the engine finds the script and language itself.
    bool automaticallyDetectsLanguage = false;
    // Lines lower than this fraction of the image height are not reported.
    double minimumTextHeight = 0.0;
    // Words the engine should know in addition to its language data.
    QStringList customWords;
    // The languages to read (the engine's model names, "eng", "deu", …), most likely
    // first. Empty: the engine's default, the system locale's language and English. With
    // automatic detection a model of another script is added only for a page plainly in it.
    QStringList recognitionLanguages;
};

// One recognised line.
struct TextObservation {
    // False for a result that is not a line of text (engines may report other findings).
    bool isText = true;
    // Normalised to the image (0 to 1), origin at the lower left, y growing upwards.
    QRectF boundingBox;
    // Readings of the line, best first; empty when the engine has none it trusts.
    QStringList candidates;
};

// The outcome of one perform call.
struct TextRecognitionOutput {
    // Set when performing failed: a readable description.
    std::optional<QString> error;
    // The findings; absent (as opposed to empty) when the engine produced no result list.
    std::optional<QList<TextObservation>> results;
    bool ok() const { return !error; }
};

class TextRecognitionEngine {
public:
    virtual ~TextRecognitionEngine() = default;
    static std::shared_ptr<TextRecognitionEngine> createDefault();

    // Recognises the text in `image`, read upright as it is. Blocks until done; called on a
    // worker thread, possibly several at once, so implementations are thread-safe.
    virtual TextRecognitionOutput perform(const QImage &image,
                                          const TextRecognitionRequest &request) = 0;

    // Loads what `perform` with this request needs (language models and the like), so that
    // the first photo does not wait for it. Blocks; called on a worker thread. An engine
    // with nothing to load does nothing.
    virtual void prepare(const TextRecognitionRequest &request) { Q_UNUSED(request); }

    // The languages this engine can read (its model names, "eng", "deu", …), and those it
    // reads with when a request names none. Empty when the engine has no such choice.
    virtual QStringList installedLanguages() const { return {}; }
    virtual QStringList defaultLanguages() const { return {}; }
};
