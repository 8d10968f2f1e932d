// Time to the first piece of answer text through the relay (deploy/relay in a real nginx)
// against the same fake model server reached directly, both with the app's RelayAiClient.
// Each iteration asks once each way; the counters give both times and their ratio.
//
//   OWLVANA_SOURCE_DIR=<source> FAKE_MODEL_SERVER=<build>/tests/fake-model-server \
//       build/bench/bench_relay
//
// Without the variables it looks for deploy/relay in the current folder and for the fake
// server beside the benchmark's build folder.
#include "../tests/relay/RelayNginx.h"
#include "conversation/ChatRequest.h"
#include "platform/AiClient.h"
#include "platform/RelayAiClient.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

namespace {

struct Setup {
    std::unique_ptr<QProcess> fake;
    std::unique_ptr<RelayFixture::RelayNginx> relay;
    QUrl directUrl;
    QString problem;

    ~Setup()
    {
        relay.reset();
        if (fake && fake->state() != QProcess::NotRunning) {
            fake->terminate();
            fake->waitForFinished(3000);
        }
    }
};

QString fakeServerPath()
{
    const QString fromEnvironment = qEnvironmentVariable("FAKE_MODEL_SERVER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fake-model-server");
}

std::map<int, Setup> &setups()
{
    static std::map<int, Setup> all;
    return all;
}

// The fake model server with `delayMs` between events, then the relay in front of it.
Setup &setup(int delayMs)
{
    auto found = setups().find(delayMs);
    if (found != setups().end())
        return found->second;
    Setup &s = setups()[delayMs];
    if (qEnvironmentVariableIsEmpty("OWLVANA_SOURCE_DIR"))
        qputenv("OWLVANA_SOURCE_DIR", QDir::currentPath().toUtf8());

    s.fake = std::make_unique<QProcess>();
    s.fake->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    s.fake->start(fakeServerPath(), {QStringLiteral("--delay"), QString::number(delayMs)});
    if (!s.fake->waitForReadyRead(10000)) {
        s.problem = QStringLiteral("the fake model server did not start: ") + fakeServerPath();
        return s;
    }
    const QByteArray line = s.fake->readLine().trimmed();
    const quint16 port = line.mid(line.lastIndexOf(':') + 1).toUShort();
    s.directUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    s.relay = std::make_unique<RelayFixture::RelayNginx>();
    s.relay->rateLimits = false;
    if (port == 0 || !s.relay->start(port, &s.problem))
        s.problem = QStringLiteral("the relay did not start: ") + s.problem;
    return s;
}

// Seconds from sending the request to the first output-text piece.
double timeToFirstText(const QUrl &baseUrl, const QString &partialKey)
{
    RelayAiClient client(baseUrl);
    AiClientConfiguration configuration;
    configuration.useStableClientIdentifier = false;
    client.configure(configuration);
    auto service = client.makeOpenAIService(partialKey);
    const ChatRequest request = buildChatRequest(configuredModel(), QStringLiteral("Benchmark?"));

    QEventLoop loop;
    double seconds = -1;
    const auto start = std::chrono::steady_clock::now();
    auto stream = service->streamResponse(request.body, std::chrono::milliseconds(30000));
    QObject::connect(stream.get(), &AiStream::element, &loop, [&](const QJsonObject &element) {
        if (seconds < 0 && element.value(QLatin1String("type")).toString() ==
                               QLatin1String("response.output_text.delta")) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            loop.quit();
        }
    });
    QObject::connect(stream.get(), &AiStream::finished, &loop, &QEventLoop::quit);
    QObject::connect(stream.get(), &AiStream::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return seconds;
}

void BM_RelayTimeToFirstText(benchmark::State &state)
{
    Setup &s = setup(int(state.range(0)));
    if (!s.problem.isEmpty()) {
        state.SkipWithError(qPrintable(s.problem));
        return;
    }
    double relayTotal = 0;
    double directTotal = 0;
    int64_t count = 0;
    for (auto _ : state) {
        const double direct = timeToFirstText(s.directUrl, s.relay->partialKey);
        const double relayed = timeToFirstText(s.relay->baseUrl(), s.relay->partialKey);
        if (direct < 0 || relayed < 0) {
            state.SkipWithError("a request failed");
            return;
        }
        directTotal += direct;
        relayTotal += relayed;
        ++count;
    }
    if (count == 0)
        return;
    state.counters["direct_ms"] = 1000 * directTotal / double(count);
    state.counters["relay_ms"] = 1000 * relayTotal / double(count);
    state.counters["overhead_ms"] = 1000 * (relayTotal - directTotal) / double(count);
    state.counters["ratio"] = relayTotal / directTotal;
}

} // namespace

// Milliseconds the fake server waits before each event (nine events precede the first text).
BENCHMARK(BM_RelayTimeToFirstText)->Arg(0)->Arg(20)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qunsetenv("OWLVANA_OPENAI_API_KEY"); // this measures the relay, not development mode
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setups().clear(); // stops nginx and the fake server while the application still exists
    return 0;
}
