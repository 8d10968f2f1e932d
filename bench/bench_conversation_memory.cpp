// Memory of one conversation with a 40 KiB Markdown answer, against the size of the text.
//
// The answer screen's session (AnswerVM) with its own ChatProvider asks the local fake
// model server, which streams a 40 KiB Markdown answer as a Responses event stream in
// 16-character pieces; the session saves the exchange in a real store in a temporary
// folder. Each iteration is one whole conversation, kept alive afterwards as an open
// answer screen keeps it, so no iteration reuses the memory another one freed. A short
// exchange first warms up the network, the store and the session code.
//
// Counters: the growth of the resident set (`rss_growth_kib`) and of the heap in use
// (`heap_growth_kib`, glibc's mallinfo2) per conversation, the raw size of the answer in
// UTF-8 (`text_kib`) and the ratios `rss_ratio` and `heap_ratio` = growth / text size. The
// time is that of the whole exchange over loopback.
//
//   build/bench/bench_conversation_memory
#include "conversation/AnswerVM.h"
#include "conversation/ChatProvider.h"
#include "fakes/FakeAiClient.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeModelServer.h"
#include "fakes/FakeStoreReview.h"
#include "fakes/TestEnvironment.h"
#include "history/PersistenceController.h"
#include "platform/ConsoleLog.h"
#include "shared/ChatBubble.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype answerBytes = 40 * 1024;
constexpr int pieceLength = 16;

// A tutor's answer in GitHub-flavoured Markdown (headings, steps, lists, a table, code and
// emphasis), repeated up to exactly `answerBytes` ASCII characters.
QString markdownAnswer()
{
    const QString section = QStringLiteral(
        "## Step %1: isolate the unknown\n\n"
        "We start from the equation **3x + 7 = 22** and move the constant term to the right "
        "side. Subtracting *7* from both sides keeps the equation balanced:\n\n"
        "1. Subtract 7: `3x + 7 - 7 = 22 - 7`\n"
        "2. Simplify: `3x = 15`\n"
        "3. Divide by 3: `x = 5`\n\n"
        "| Step | Left side | Right side |\n"
        "|---|---|---|\n"
        "| start | 3x + 7 | 22 |\n"
        "| subtract 7 | 3x | 15 |\n"
        "| divide by 3 | x | 5 |\n\n"
        "> Check: 3 * 5 + 7 = 15 + 7 = 22, so the answer is right.\n\n"
        "```python\n"
        "def solve(a, b, c):\n"
        "    return (c - b) / a\n"
        "print(solve(3, 7, 22))\n"
        "```\n\n"
        "- The same method works for any linear equation `ax + b = c` with `a != 0`.\n"
        "- ~~Guessing~~ Checking the result in the original equation catches slips.\n\n");
    QString text;
    for (int i = 1; text.size() < answerBytes; ++i)
        text += section.arg(i);
    text.truncate(answerBytes);
    return text;
}

QStringList pieces(const QString &text, int length)
{
    QStringList result;
    for (qsizetype i = 0; i < text.size(); i += length)
        result.append(text.mid(i, length));
    return result;
}

double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

double heapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1024.0;
}

struct Conversation {
    std::unique_ptr<ChatProvider> provider;
    std::unique_ptr<AnswerVM> session;
};

// Opens a session, sends `question` and waits until the answer has streamed in and the
// exchange is saved. Returns the answer bubble's text, or nothing when the request failed.
std::optional<QString> converse(Conversation &conversation, PersistenceController &store,
                                const QString &question)
{
    conversation.provider = std::make_unique<ChatProvider>();
    conversation.session = std::make_unique<AnswerVM>();
    AnswerVM &session = *conversation.session;
    session.setStore(&store);

    QEventLoop loop;
    bool started = false;
    QObject::connect(&session, &AnswerVM::isLoadingChanged, &loop, [&] {
        if (session.isLoading())
            started = true;
        else if (started)
            loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    session.setPrompt(question);
    // The request starts on the next turn of the event loop.
    session.sendPrompt(conversation.provider.get());
    loop.exec();
    // The save's outcome is handled on the next turn of the event loop.
    QEventLoop settle;
    QTimer::singleShot(20, &settle, &QEventLoop::quit);
    settle.exec();
    // The finished stream's pages go back to the system on the thread pool.
    QThreadPool::globalInstance()->waitForDone();

    const QList<ChatBubble *> &bubbles = session.chatBubbles()->bubbles();
    if (!started || session.isLoading() || conversation.provider->fetchFailed() ||
        bubbles.isEmpty() || !bubbles.constLast()->isResponse())
        return std::nullopt;
    return bubbles.constLast()->text();
}

void BM_ConversationMemory40KiB(benchmark::State &state)
{
    TestEnvironment::reset();
    Services::install<Analytics>(std::make_shared<FakeAnalytics>());
    Services::install<Haptics>(std::make_shared<FakeHaptics>());
    Services::install<StoreReview>(std::make_shared<FakeStoreReview>());
    ConsoleLog::setSink([](const QString &) {});

    QTemporaryDir folder;
    FakeModelServer server;
    if (!folder.isValid() || !server.listen()) {
        state.SkipWithError("no temporary folder or no loopback port for the fake model server");
        return;
    }
    Services::install<AiClient>(std::make_shared<FakeAiClient>(server.baseUrl()));
    PersistenceController store(folder.filePath(QStringLiteral("Owlvana.sqlite")));

    const QString answer = markdownAnswer();
    server.setDefaultReply(FakeModelServer::responsesStream(pieces(answer, pieceLength)));

    std::vector<Conversation> kept;
    kept.reserve(state.max_iterations + 1);
    server.enqueue(FakeModelServer::responsesStream({QStringLiteral("Warm-up answer.")}));
    kept.emplace_back();
    if (!converse(kept.back(), store, QStringLiteral("Warm up"))) {
        state.SkipWithError("the warm-up exchange failed");
        return;
    }

    double rssGrowth = 0;
    double heapGrowth = 0;
    for (auto _ : state) {
        const double rssBefore = residentKiB();
        const double heapBefore = heapKiB();
        kept.emplace_back();
        const std::optional<QString> received = converse(
            kept.back(), store, QStringLiteral("Solve 3x + 7 = 22 and explain each step."));
        rssGrowth += residentKiB() - rssBefore;
        heapGrowth += heapKiB() - heapBefore;
        if (received != answer) {
            state.SkipWithError("the answer did not arrive whole");
            break;
        }
    }
    const double n = double(state.iterations());
    const double textKiB = double(answer.toUtf8().size()) / 1024.0;
    if (n > 0) {
        state.counters["rss_growth_kib"] = rssGrowth / n;
        state.counters["heap_growth_kib"] = heapGrowth / n;
        state.counters["text_kib"] = textKiB;
        state.counters["rss_ratio"] = rssGrowth / n / textKiB;
        state.counters["heap_ratio"] = heapGrowth / n / textKiB;
    }
    kept.clear();
    ConsoleLog::setSink({});
    Services::clear();
}

} // namespace

BENCHMARK(BM_ConversationMemory40KiB)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
