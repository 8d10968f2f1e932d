#pragma once

#include "platform/TextRecognitionEngine.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

// Turns the photo of a question into the text of the prompt field.
//
// `recognizeText` returns at once; the engine runs on the global thread pool and the
// outcome comes back on the thread of `context` (the main thread for a view model):
//
//     TextRecognition::recognizeText(image, this, [this](const TextRecognition::Outcome &o) {
//         if (o.ok()) setPrompt(o.text);
//         else { setScanFetchMessage(*o.error); setScanFetchFailed(true); }
//     });
//
// Nothing cancels a running recognition; when `context` is destroyed first, the outcome is
// dropped.
namespace TextRecognition {

// Recognition failure texts shown to the student.
inline const QString errorRecognizingText =
    QStringLiteral("Error recognizing text from the image.");
inline const QString noTextFound =
    QStringLiteral("No text was found in the image provided. Please try again.");

// The preference "recognitionLanguages": the student's recognition languages as a list of
// model names ("deu", "eng"), most likely first. Unset or empty: the system locale's
// language and English.
inline const QString recognitionLanguagesKey = QStringLiteral("recognitionLanguages");

// Lines whose tops differ by no more than this are read left to right.
inline constexpr double sameLineTolerance = 0.02;

// Mathematical input the engine must know although language correction is off.
QStringList customWords();

// The request every question photo is recognised with: accurate, no language correction,
// automatic language detection, lines of at least 2 % of the image height, custom words,
// and the student's recognition languages.
TextRecognitionRequest request();

struct Outcome {
    QString text;                 // the recognised lines joined with "\n", when it worked
    std::optional<QString> error; // what the student is shown, otherwise
    bool ok() const { return !error; }
};

// The reading-order comparison: a clearly higher line first, else the one further left.
// Coordinates are normalised with the origin at the lower left.
bool comesBefore(const TextObservation &a, const TextObservation &b);

// Observations in reading order. The comparison is not transitive (tolerance), so this is
// a stable insertion sort that is well defined for any input.
QList<TextObservation> inReadingOrder(QList<TextObservation> observations);

// What the student gets for one engine output.
Outcome outcomeOf(const TextRecognitionOutput &output);

// Starts recognising `image` with the active engine. Returns false, and reports nothing,
// when the image is null; otherwise `done` runs later on `context`'s thread with the outcome.
bool recognizeText(const QImage &image, QObject *context,
                   std::function<void(const Outcome &)> done);

// Has the active engine load, on the global thread pool, what the next photo will need
// with the student's languages, so that the first photo is read as fast as the next ones.
// The app calls it once the window has drawn its first frame.
void prepareEngine();

} // namespace TextRecognition
