/*
 * Runs a bundled script in a JavaScript engine to turn formulas into SVG and into words. Requests
 * go through load(), which evaluates the script on first use and remembers the outcome. Drawing
 * answers at once; speech may have to wait, so its requests queue up while a timer polls the
 * script's state, and are answered together when it settles or time runs out. Failures are
 * announced too, with an empty result.
 */
#include "output/MathWorker.h"

#include "platform/LogCategories.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

#include <utility>

namespace {

// How often the loading speech rules are looked at, and how long they may take.
constexpr int kSpeechPollMs = 20;
constexpr int kSpeechLoadLimitMs = 30000;

// The QML compiler notes every function that names a class declared further down, which
// bundled code does throughout; those notes are silenced while the bundle compiles.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Lets the filter installed before decide first, then overrides it for one category. Qt applies a
// filter to the known categories as it is installed, so putting the old one back in load() also
// undoes this.
void quietCompiler(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

} // namespace

MathWorker::MathWorker(const QString &script) : m_script(script) {}

MathWorker::~MathWorker() = default;

bool MathWorker::load()
{
    // A failed attempt isn't repeated: later calls return false without opening the script again.
    if (m_tried)
        return m_loaded;
    m_tried = true;
    QFile file(m_script);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMath) << "Math engine script not found:" << m_script;
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    m_engine = std::make_unique<QJSEngine>();
    // Qt 6.4's engine has no `globalThis`, which the bundle uses.
    m_engine->evaluate(QStringLiteral("var globalThis = this;"));
    previousFilter = QLoggingCategory::installFilter(quietCompiler);
    const QJSValue result = m_engine->evaluate(source, m_script);
    QLoggingCategory::installFilter(previousFilter);
    if (result.isError() || m_engine->hasError()) {
        qCWarning(lcMath) << "Math engine script failed:" << result.toString();
        m_engine.reset();
        return false;
    }
    m_loaded = true;
    return true;
}

// Call only after load() has returned true; until then, and after a failure, m_engine is null.
QJSValue MathWorker::mathObject() const
{
    return m_engine->globalObject().property(QStringLiteral("owlvanaMath"));
}

QByteArray MathWorker::renderSvg(const QString &tex, bool display)
{
    if (!load())
        return {};
    const QJSValue svg = mathObject().property(QStringLiteral("render")).call({tex, display});
    if (m_engine->hasError()) {
        // Clears the pending error, which would otherwise make hasError() true for the next
        // formula as well.
        m_engine->catchError();
        return {};
    }
    return svg.isString() ? svg.toString().toUtf8() : QByteArray();
}

void MathWorker::render(const QString &key, const QString &tex, bool display)
{
    Q_EMIT rendered(key, renderSvg(tex, display));
}

QString MathWorker::speechState() const
{
    const QJSValue math = mathObject();
    return math.property(QStringLiteral("speechState")).callWithInstance(math).toString();
}

QString MathWorker::wordsOf(const QString &tex, bool display)
{
    const QJSValue math = mathObject();
    const QJSValue words =
        math.property(QStringLiteral("speech")).callWithInstance(math, {tex, display});
    if (m_engine->hasError()) {
        m_engine->catchError();
        return {};
    }
    return words.isString() ? words.toString() : QString();
}

void MathWorker::speak(const QString &key, const QString &tex, bool display)
{
    if (!load()) {
        Q_EMIT spoken(key, QString());
        return;
    }
    const QString state = speechState();
    if (state == QLatin1String("ready") || state == QLatin1String("failed")) {
        Q_EMIT spoken(key, state == QLatin1String("ready") ? wordsOf(tex, display) : QString());
        return;
    }
    // Queued before the timer is checked, so that requests arriving during the load join the same
    // wait and only the first one starts it.
    m_waitingSpeech.append({key, tex, display});
    if (m_speechLoading)
        return;
    const QJSValue math = mathObject();
    math.property(QStringLiteral("prepareSpeech")).callWithInstance(math);
    m_speechLoading = new QTimer(this);
    m_speechLoading->setInterval(kSpeechPollMs);
    m_speechLoadStarted.start();
    connect(m_speechLoading, &QTimer::timeout, this, [this] {
        // Any state but "loading" ends the wait, and so does the time limit; a state still
        // "loading" by then is answered like a failure.
        if (speechState() == QLatin1String("loading") &&
            m_speechLoadStarted.elapsed() < kSpeechLoadLimitMs)
            return;
        // The timer is still emitting the signal this runs in, hence deleteLater(). Clearing the
        // pointer lets a later request start a new wait.
        m_speechLoading->deleteLater();
        m_speechLoading = nullptr;
        if (speechState() != QLatin1String("ready"))
            qCWarning(lcMath) << "Speech rules did not load:" << speechState();
        answerWaitingSpeech();
    });
    m_speechLoading->start();
}

void MathWorker::answerWaitingSpeech()
{
    const bool ready = speechState() == QLatin1String("ready");
    // The list is emptied before the first signal goes out, so a slot that calls speak() in return
    // doesn't change the list being walked.
    const QList<SpeechRequest> waiting = std::exchange(m_waitingSpeech, {});
    for (const SpeechRequest &request : waiting)
        Q_EMIT spoken(request.key, ready ? wordsOf(request.tex, request.display) : QString());
}
