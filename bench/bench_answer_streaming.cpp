// The cost of one streamed piece of an answer on the answer screen, from the bytes of the
// server-sent event to the bubble's rich text, while the answer grows to 40 KiB in pieces
// of four characters.
//
// The real AnswerView is shown in an offscreen window (390 x 844). The chat provider's
// stream is a scripted one: per piece the benchmark feeds the event's bytes to the relay
// client's SseParser, decodes the JSON as the client does and hands the element to the
// stream, so the chat provider, the bubble list model, the bubble's block model
// (BubbleMarkdown) and the Text items of the answer bubble do what they do for a real
// answer. Then the event loop runs once (bindings, polish, and a frame when one is due).
//
// BM_AnswerStreaming40KiB/formulas:N: one answer per iteration, with N formulas in it (0, or
//   60 that the math engine draws on its worker while the answer streams); `median_chunk_ms` and
//   `p99_chunk_ms` are the times of single pieces, `chunks` their number, `frames` the frames drawn
//   meanwhile. The pieces come faster than frames, so the bubble may still be adding the
//   blocks of the last ones when the stream is over: the event loop then runs until the
//   bubble shows the whole answer (`catch_up_turns` turns, the longest `worst_catch_up_ms`:
//   a few new blocks laid out and a frame drawn). `worst_chunk_ms` is the longest piece,
//   `turns_over_frame` the GUI turns (pieces and catching up) longer than one frame. The
//   time is that of the whole answer, catching up included.
// BM_AnswerStreaming160KiB: the same without formulas, four times as long.
// BM_OpenStoredAnswer40KiB: the answer stored, opened again from the history.
// The bubbles' fonts are loaded before the screen is made, as the app has them by then.
// BM_WholeAnswerRerender/N: for comparison, one N-KiB answer turned into one rich text
//   and laid out by one Text item, the cost every piece would have if the bubble drew the
//   answer as a single document.
//
//   build-release/bench/bench_answer_streaming
#include "conversation/AnswerVM.h"
#include "conversation/BubbleFonts.h"
#include "conversation/BubbleMarkdown.h"
#include "conversation/ChatProvider.h"
#include "history/PersistenceController.h"
#include "output/MarkdownConversions.h"
#include "platform/AiClient.h"
#include "platform/Analytics.h"
#include "platform/ConsoleLog.h"
#include "platform/Services.h"
#include "platform/SseParser.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {

constexpr int kAnswerBytes = 40 * 1024;
constexpr int kPieceSize = 4;
// One frame at 60 Hz: a GUI turn longer than this drops a frame.
constexpr double kFrameMs = 1000.0 / 60.0;

// A stream the benchmark drives by hand.
class ScriptedStream : public AiStream {
public:
    void cancel() override
    {
        AiError error;
        error.kind = AiError::Kind::Cancelled;
        error.code = AiError::CancelledCode;
        Q_EMIT failed(error);
    }
};

class ScriptedService : public AiService {
public:
    std::unique_ptr<AiStream> streamChatCompletion(const QJsonObject &,
                                                   std::chrono::milliseconds) override
    {
        return make();
    }
    std::unique_ptr<AiStream> streamResponse(const QJsonObject &,
                                             std::chrono::milliseconds) override
    {
        return make();
    }
    QPointer<ScriptedStream> current;

private:
    std::unique_ptr<AiStream> make()
    {
        auto stream = std::make_unique<ScriptedStream>();
        current = stream.get();
        return stream;
    }
};

class ScriptedClient : public AiClient {
public:
    void configure(const AiClientConfiguration &configuration) override
    {
        m_configuration = configuration;
    }
    AiClientConfiguration configuration() const override { return m_configuration; }
    std::shared_ptr<AiService> makeOpenAIService(const QString &) override { return service; }
    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();

private:
    AiClientConfiguration m_configuration;
};

// The saved answer's usage signal goes nowhere.
class SilentAnalytics : public Analytics {
public:
    void initialize(const QString &) override {}
    void send(const QString &) override {}
};

// A long tutoring answer: sections with headings, paragraphs, lists, tables and code; with
// `formulas`, that many different formulas spread through it (inline and display, one in
// four on a line of its own), as a mathematics answer has.
QString answerText(int formulas = 0, qsizetype bytes = kAnswerBytes)
{
    QString text;
    int formulasWritten = 0;
    for (int section = 1; text.size() < bytes; ++section) {
        for (int i = 0; i < 3 && formulasWritten < formulas; ++i, ++formulasWritten) {
            const int n = formulasWritten;
            text += n % 4 == 3
                        ? QStringLiteral("$$\\int_0^{%1} x^{%2}\\,dx = \\frac{%1^{%3}}{%3}$$\n\n")
                              .arg(n + 2)
                              .arg(n % 5 + 1)
                              .arg(n % 5 + 2)
                        : QStringLiteral("So \\(x_{%1} = \\frac{-b \\pm \\sqrt{b^2 - %1ac}}{2a}\\) "
                                         "and $y^{%2} \\le %1$ hold.\n\n")
                              .arg(n + 2)
                              .arg(n % 7 + 2);
        }
        text +=
            QStringLiteral("## Step %1: rearranging the equation\n\n"
                           "We start from **3x + %1 = %2** and want *x* on its own. Subtracting %1 "
                           "from both sides keeps the equation balanced, because whatever we do to "
                           "one side we must also do to the other. See "
                           "[balancing equations](https://example.org/algebra/%1) for more.\n\n"
                           "1. Subtract %1 from both sides: `3x = %3`\n"
                           "2. Divide both sides by 3: `x = %3 / 3`\n"
                           "3. Check the result by putting it back into the start equation\n\n"
                           "| Step | Left side | Right side |\n"
                           "|---|---|---|\n"
                           "| start | 3x + %1 | %2 |\n"
                           "| subtract %1 | 3x | %3 |\n"
                           "| divide by 3 | x | %3 / 3 |\n\n"
                           "```python\n"
                           "def solve(a, b, c):\n"
                           "    # a * x + b = c\n"
                           "    return (c - b) / a\n\n"
                           "print(solve(3, %1, %2))\n"
                           "```\n\n"
                           "> Tip: say each step out loud while you write it down.\n\n")
                .arg(section)
                .arg(section * 3 + 12)
                .arg(section * 2 + 12);
    }
    text.truncate(bytes);
    return text;
}

// The server-sent event of one text piece, as the Responses interface sends it.
QByteArray deltaEvent(const QString &delta, int sequence)
{
    const QJsonObject data{{"type", "response.output_text.delta"},
                           {"sequence_number", sequence},
                           {"output_index", 1},
                           {"item_id", "msg_bench"},
                           {"content_index", 0},
                           {"delta", delta}};
    return "event: response.output_text.delta\ndata: " +
           QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// The block models of the bubbles under `item` (the models of their Repeaters).
QList<BubbleBlockModel *> blockModels(QQuickItem *item)
{
    QList<BubbleBlockModel *> found;
    if (auto *model = qobject_cast<BubbleBlockModel *>(item->property("model").value<QObject *>()))
        found.append(model);
    for (QQuickItem *child : item->childItems())
        found += blockModels(child);
    return found;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1)));
    return values[index];
}

// The real answer screen in an offscreen window of 390 x 844, shown; `frameSwapped` runs on
// every frame drawn. Null (and the benchmark marked) when the screen cannot be made.
struct AnswerScreen {
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow window;
    QQuickItem *screen = nullptr;

    template <class OnFrame> bool show(benchmark::State &state, OnFrame frameSwapped)
    {
        // As in the app, which loads them half a second after its first frame.
        BubbleFonts::prepareBubbleFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Owlvana/conversation/AnswerView.qml")));
        object.reset(component.create());
        screen = qobject_cast<QQuickItem *>(object.get());
        if (!screen) {
            state.SkipWithError(qPrintable(component.errorString()));
            return false;
        }
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, frameSwapped);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(390, 844));
        window.resize(390, 844);
        window.show();
        return true;
    }
};

// An answer of `bytes` with `formulas` formulas, streamed onto the answer screen.
void streamAnswer(benchmark::State &state, int formulas, qsizetype bytes)
{
    QStandardPaths::setTestModeEnabled(true);
    ConsoleLog::setSink([](const QString &) {});
    auto client = std::make_shared<ScriptedClient>();
    Services::install<AiClient>(client);
    Services::install<Analytics>(std::make_shared<SilentAnalytics>());
    QTemporaryDir dir;
    PersistenceController store(dir.filePath(QStringLiteral("bench.sqlite")));

    const QString answer = answerText(formulas, bytes);
    std::vector<QByteArray> events;
    for (qsizetype i = 0; i < answer.size(); i += kPieceSize)
        events.push_back(deltaEvent(answer.mid(i, kPieceSize), int(events.size())));

    std::vector<double> chunkMs;
    double frames = 0;
    double catchUpTurns = 0;
    double catchUpMs = 0;      // the longest of those turns
    double turnsOverFrame = 0; // GUI turns, pieces and catching up, longer than a frame
    for (auto _ : state) {
        AnswerScreen answerScreen;
        int framesDrawn = 0;
        if (!answerScreen.show(state, [&framesDrawn] { ++framesDrawn; }))
            return;
        QQuickItem *screen = answerScreen.screen;
        auto *session = screen->property("vm").value<AnswerVM *>();
        auto *provider = screen->property("chatProvider").value<ChatProvider *>();
        session->setStore(&store);
        session->setPrompt(QStringLiteral("How do I solve equations like 3x + 4 = 10?"));
        session->sendPrompt(provider);
        while (!client->service->current)
            QCoreApplication::processEvents();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        framesDrawn = 0;

        SseParser parser;
        QElapsedTimer whole;
        whole.start();
        for (const QByteArray &bytes : events) {
            QElapsedTimer timer;
            timer.start();
            for (const SseParser::Event &event : parser.feed(bytes)) {
                const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8());
                Q_EMIT client->service->current->element(document.object());
            }
            QCoreApplication::processEvents();
            chunkMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            turnsOverFrame += chunkMs.back() > kFrameMs;
        }
        // The bubble may still be adding the blocks of the last pieces: the turns of the
        // event loop until it shows them all count as well.
        const QList<BubbleBlockModel *> models = blockModels(screen);
        const auto shownWhole = [&models, expected = htmlBlocksFromMarkdown(answer).size()] {
            return std::any_of(
                models.cbegin(), models.cend(),
                [expected](const BubbleBlockModel *m) { return m->count() == expected; });
        };
        while (!shownWhole() && whole.elapsed() < 60'000) {
            QThread::msleep(1);
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents();
            const double turnMs = double(timer.nsecsElapsed()) / 1e6;
            catchUpMs = std::max(catchUpMs, turnMs);
            turnsOverFrame += turnMs > kFrameMs;
            ++catchUpTurns;
        }
        state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
        frames += framesDrawn;
        if (provider->response() != answer)
            state.SkipWithError("the answer did not arrive whole");
        if (!shownWhole())
            state.SkipWithError("the bubble did not show the whole answer");
        Q_EMIT client->service->current->finished(AiStream::Ending::Completed);
        QCoreApplication::processEvents();
    }
    state.counters["median_chunk_ms"] = percentile(chunkMs, 0.5);
    state.counters["p99_chunk_ms"] = percentile(chunkMs, 0.99);
    state.counters["worst_chunk_ms"] = percentile(chunkMs, 1.0);
    state.counters["chunks"] = double(events.size());
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["catch_up_turns"] = catchUpTurns / double(state.iterations());
    state.counters["worst_catch_up_ms"] = catchUpMs;
    state.counters["turns_over_frame"] = turnsOverFrame / double(state.iterations());
    Services::clear();
    ConsoleLog::setSink({});
}
// state.range(0): how many formulas the answer holds.
void BM_AnswerStreaming40KiB(benchmark::State &state)
{
    streamAnswer(state, int(state.range(0)), kAnswerBytes);
}
BENCHMARK(BM_AnswerStreaming40KiB)
    ->Arg(0)
    ->Arg(60)
    ->ArgName("formulas")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Four times as long: a piece costs the same however long the answer has grown.
void BM_AnswerStreaming160KiB(benchmark::State &state)
{
    streamAnswer(state, 0, 4 * kAnswerBytes);
}
BENCHMARK(BM_AnswerStreaming160KiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A stored 40 KiB answer opened from the history (the answer screen going on with its
// conversation): `first_frame_ms` from the call until a frame has drawn the answer's first
// blocks, `whole_ms` until the bubble holds every block, `worst_turn_ms` the longest GUI
// turn on the way (a frame lasts 16.7 ms).
void BM_OpenStoredAnswer40KiB(benchmark::State &state)
{
    QStandardPaths::setTestModeEnabled(true);
    ConsoleLog::setSink([](const QString &) {});
    Services::install<AiClient>(std::make_shared<ScriptedClient>());
    Services::install<Analytics>(std::make_shared<SilentAnalytics>());
    QTemporaryDir dir;
    PersistenceController store(dir.filePath(QStringLiteral("bench.sqlite")));
    const QString answer = answerText();
    OVQuestion question =
        OVQuestion::make(QStringLiteral("How do I solve equations like 3x + 4 = 10?"), answer);
    if (!store.insert(question)) {
        state.SkipWithError("the answer could not be stored");
        return;
    }
    const qsizetype expected = htmlBlocksFromMarkdown(answer).size();

    double firstFrameMs = 0, wholeMs = 0, worstTurnMs = 0;
    for (auto _ : state) {
        AnswerScreen answerScreen;
        bool shown = false;
        bool drawn = false;
        if (!answerScreen.show(state, [&] { drawn = drawn || shown; }))
            return;
        QQuickItem *screen = answerScreen.screen;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        auto *session = screen->property("vm").value<AnswerVM *>();
        session->setStore(&store);

        QElapsedTimer clock;
        clock.start();
        QElapsedTimer turn;
        turn.start();
        session->continueConversation(question.id->toString());
        double turnMs = double(turn.nsecsElapsed()) / 1e6;
        double worst = turnMs;
        double firstFrame = 0;
        const auto holdsAll = [&] {
            const QList<BubbleBlockModel *> models = blockModels(screen);
            return std::any_of(
                models.cbegin(), models.cend(),
                [expected](const BubbleBlockModel *m) { return m->count() == expected; });
        };
        while (!(drawn && holdsAll()) && clock.elapsed() < 30'000) {
            if (!shown) {
                const QList<BubbleBlockModel *> models = blockModels(screen);
                shown = std::any_of(models.cbegin(), models.cend(),
                                    [](const BubbleBlockModel *m) { return m->count() > 0; });
            }
            turn.restart();
            QCoreApplication::processEvents();
            turnMs = double(turn.nsecsElapsed()) / 1e6;
            worst = std::max(worst, turnMs);
            if (drawn && firstFrame == 0)
                firstFrame = double(clock.nsecsElapsed()) / 1e6;
            QThread::msleep(1);
        }
        state.SetIterationTime(firstFrame / 1e3);
        firstFrameMs += firstFrame;
        wholeMs += double(clock.nsecsElapsed()) / 1e6;
        worstTurnMs = std::max(worstTurnMs, worst);
        if (!holdsAll())
            state.SkipWithError("the bubble did not show the whole answer");
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = firstFrameMs / n;
    state.counters["whole_ms"] = wholeMs / n;
    state.counters["worst_turn_ms"] = worstTurnMs;
    Services::clear();
    ConsoleLog::setSink({});
}
BENCHMARK(BM_OpenStoredAnswer40KiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WholeAnswerRerender(benchmark::State &state)
{
    QString answer = answerText();
    answer.truncate(int(state.range(0)) * 1024);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { width: 326; wrapMode: Text.Wrap; "
                      "textFormat: Text.RichText; font.pixelSize: 17 }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *text = qobject_cast<QQuickItem *>(object.get());
    QQuickWindow window;
    text->setParentItem(window.contentItem());
    window.resize(390, 844);
    window.show();
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        // A piece more each time, as while streaming.
        odd = !odd;
        const QString html =
            BubbleMarkdown::html(answer + (odd ? QStringLiteral(" and") : QString()),
                                 QColor(0x5b4bdb), QColor(0xeeeeee), QColor(0xc6c6c8));
        text->setProperty("text", html);
        benchmark::DoNotOptimize(text->implicitHeight());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WholeAnswerRerender)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
