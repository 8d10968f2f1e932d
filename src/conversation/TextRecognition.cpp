#include "conversation/TextRecognition.h"

#include "conversation/ChemicalFormulaRepair.h"
#include "conversation/MultiplicationSigns.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

// Carries one outcome from the worker to the context's thread. It is made on the caller's
// thread and joined to `context` by a queued connection there; the worker only emits. Qt
// drops the connection, and any delivery already posted, when the context is destroyed,
// so the worker never touches the context, not even through a guarded pointer (checking
// one on the worker and then posting to the object leaves a window in which the screen
// can be destroyed).
class RecognitionOutcomeCourier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void arrived();
};

namespace TextRecognition {

QStringList customWords()
{
    return {QStringLiteral("x"), QStringLiteral("y"),    QStringLiteral("="), QStringLiteral("+"),
            QStringLiteral("-"), QStringLiteral("/"),    QStringLiteral("*"), QStringLiteral("("),
            QStringLiteral(")"), QStringLiteral("sqrt"), QStringLiteral("^"), QStringLiteral("%")};
}

TextRecognitionRequest request()
{
    TextRecognitionRequest r;
    r.recognitionLevel = TextRecognitionRequest::Level::Accurate;
    r.usesLanguageCorrection = false;
    r.automaticallyDetectsLanguage = true;
    r.minimumTextHeight = 0.02;
    r.customWords = customWords();
    r.recognitionLanguages =
        Services::get<Preferences>().value(recognitionLanguagesKey).toStringList();
    return r;
}

bool comesBefore(const TextObservation &a, const TextObservation &b)
{
    const double topA = a.boundingBox.top(); // minimum y: the box's bottom edge on the page
    const double topB = b.boundingBox.top();
    if (std::abs(topA - topB) > sameLineTolerance)
        return topA > topB;
    return a.boundingBox.left() < b.boundingBox.left();
}

QList<TextObservation> inReadingOrder(QList<TextObservation> observations)
{
    for (qsizetype i = 1; i < observations.size(); ++i) {
        qsizetype j = i;
        while (j > 0 && comesBefore(observations[j], observations[j - 1])) {
            observations.swapItemsAt(j, j - 1);
            --j;
        }
    }
    return observations;
}

Outcome outcomeOf(const TextRecognitionOutput &output)
{
    Outcome outcome;
    if (!output.ok()) {
        outcome.error = output.error;
        return outcome;
    }
    if (!output.results || std::any_of(output.results->cbegin(), output.results->cend(),
                                       [](const TextObservation &o) { return !o.isText; })) {
        outcome.error = errorRecognizingText;
        return outcome;
    }
    QStringList lines;
    for (const TextObservation &observation : inReadingOrder(*output.results)) {
        if (!observation.candidates.isEmpty())
            lines.append(MultiplicationSigns::line(
                ChemicalFormulaRepair::line(observation.candidates.first())));
    }
    if (lines.isEmpty()) {
        outcome.error = noTextFound;
        return outcome;
    }
    outcome.text = lines.join(QLatin1Char('\n'));
    return outcome;
}

bool recognizeText(const QImage &image, QObject *context, std::function<void(const Outcome &)> done)
{
    if (image.isNull() || !context)
        return false;
    std::shared_ptr<TextRecognitionEngine> engine = Services::shared<TextRecognitionEngine>();
    auto outcome = std::make_shared<Outcome>();
    auto *courier = new RecognitionOutcomeCourier;
    QObject::connect(
        courier, &RecognitionOutcomeCourier::arrived, context,
        [outcome, done = std::move(done)] { done(*outcome); }, Qt::QueuedConnection);
    // The request reads the preferences, which belong to this thread.
    QThreadPool::globalInstance()->start([engine, image, outcome, courier, r = request()] {
        *outcome = outcomeOf(engine->perform(image, r));
        Q_EMIT courier->arrived();
        courier->deleteLater();
    });
    return true;
}

void prepareEngine()
{
    std::shared_ptr<TextRecognitionEngine> engine = Services::shared<TextRecognitionEngine>();
    QThreadPool::globalInstance()->start([engine, r = request()] { engine->prepare(r); });
}

} // namespace TextRecognition

#include "TextRecognition.moc"
