#include "conversation/TextRecognition.h"

#include "platform/Services.h"

#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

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
    if (output.failed) {
        outcome.failureMessage = output.error;
        return outcome;
    }
    if (!output.results || std::any_of(output.results->cbegin(), output.results->cend(),
                                       [](const TextObservation &o) { return !o.isText; })) {
        outcome.failureMessage = errorRecognizingText;
        return outcome;
    }
    QStringList lines;
    for (const TextObservation &observation : inReadingOrder(*output.results)) {
        if (!observation.candidates.isEmpty())
            lines.append(observation.candidates.first());
    }
    if (lines.isEmpty()) {
        outcome.failureMessage = noTextFound;
        return outcome;
    }
    outcome.succeeded = true;
    outcome.text = lines.join(QLatin1Char('\n'));
    return outcome;
}

bool recognizeText(const QImage &image, QObject *context, std::function<void(const Outcome &)> done)
{
    if (image.isNull() || !context)
        return false;
    std::shared_ptr<TextRecognitionEngine> engine = Services::shared<TextRecognitionEngine>();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([engine, image, guard, done = std::move(done)] {
        const Outcome outcome = outcomeOf(engine->perform(image, request()));
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, outcome] {
                if (guard)
                    done(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace TextRecognition
