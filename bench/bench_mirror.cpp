// The WebDAV mirror against a real Apache (started here, on a free loopback port, as the
// tests do; needs apache2-bin and apache2-utils). Measures the first sync of 1,000
// records on a new device, the export of 1,000 records, and an import with nothing new.
#include "../tests/fakes/ApacheDav.h"
#include "../tests/fakes/MemoryCredentialStore.h"
#include "history/CloudMirror.h"
#include "history/PersistenceController.h"
#include "platform/MirroringEvents.h"
#include "platform/Preferences.h"
#include "platform/WebDavCloudAccount.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 1000;

class BenchPreferences : public Preferences {
protected:
    QVariant storedValue(const QString &key) const override { return m_values.value(key); }
    void store(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void erase(const QString &key) override { m_values.remove(key); }

private:
    QVariantMap m_values;
};

ApacheDav *server = nullptr;

template <class Predicate> bool waitFor(Predicate done, int timeoutMs = 120'000)
{
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.start(timeoutMs);
    if (!done())
        loop.exec();
    return done();
}

struct Device {
    QTemporaryDir dir;
    std::unique_ptr<PersistenceController> store;
    std::shared_ptr<WebDavCloudAccount> account;
    std::unique_ptr<CloudMirror> mirror;

    Device()
    {
        store = std::make_unique<PersistenceController>(dir.path() + "/Owlvana.sqlite");
        account = std::make_shared<WebDavCloudAccount>(std::make_shared<BenchPreferences>(),
                                                       std::make_shared<MemoryCredentialStore>());
        mirror = std::make_unique<CloudMirror>(*store, account,
                                               std::make_shared<LocalMirroringEvents>());
        bool signedIn = false;
        account->signIn(server->baseUrl(), server->user(), server->password(), mirror.get(),
                        [&](bool, const QString &) { signedIn = true; });
        waitFor([&] { return signedIn; });
    }

    bool run(CloudMirror::Activity activity)
    {
        std::optional<bool> result;
        QObject context;
        QObject::connect(mirror.get(), &CloudMirror::finished, &context,
                         [&](const MirroringEvent &event) {
                             if (event.type == activity || !event.succeeded)
                                 result = event.succeeded;
                         });
        if (activity == CloudMirror::Activity::Setup)
            mirror->requestSetup();
        else if (activity == CloudMirror::Activity::Import)
            mirror->requestImport();
        else
            mirror->requestExport();
        waitFor([&] { return result.has_value(); });
        return result.value_or(false);
    }

    void insertRecords(int count)
    {
        for (int i = 0; i < count; ++i) {
            OVQuestion question = OVQuestion::make(
                QStringLiteral("Question %1: what is the derivative of x^%1?").arg(i),
                QStringLiteral("The derivative is **%1x^%2**, by the power rule.")
                    .arg(i)
                    .arg(i - 1));
            store->insert(question);
        }
    }
};

// One device has pushed 1,000 records; the server keeps them for the import benchmarks.
void seedServer()
{
    static bool seeded = false;
    if (seeded)
        return;
    server->clearFiles();
    Device writer;
    writer.insertRecords(kRecords);
    writer.run(CloudMirror::Activity::Export);
    seeded = true;
}

void BM_ExportThousandRecords(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        server->clearFiles();
        Device device;
        device.insertRecords(kRecords);
        device.run(CloudMirror::Activity::Setup);
        state.ResumeTiming();
        if (!device.run(CloudMirror::Activity::Export))
            state.SkipWithError("export failed");
    }
    state.counters["records"] = kRecords;
}

void BM_FirstSyncOfThousandRecords(benchmark::State &state)
{
    // Setup and import on a device that has nothing yet.
    for (auto _ : state) {
        state.PauseTiming();
        seedServer();
        Device device;
        state.ResumeTiming();
        if (!device.run(CloudMirror::Activity::Import) || device.store->count() != kRecords)
            state.SkipWithError("first sync incomplete");
    }
    state.counters["records"] = kRecords;
}

void BM_ImportWithNothingNew(benchmark::State &state)
{
    seedServer();
    Device device;
    device.run(CloudMirror::Activity::Import);
    for (auto _ : state) {
        if (!device.run(CloudMirror::Activity::Import))
            state.SkipWithError("import failed");
    }
    state.counters["records"] = device.store->count();
}

} // namespace

BENCHMARK(BM_ExportThousandRecords)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FirstSyncOfThousandRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ImportWithNothingNew)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!ApacheDav::isAvailable()) {
        fprintf(stderr, "bench_mirror: apache2 (apache2-bin, apache2-utils) is needed\n");
        return 1;
    }
    ApacheDav apache;
    QString error;
    if (!apache.start(&error)) {
        fprintf(stderr, "bench_mirror: %s\n", qPrintable(error));
        return 1;
    }
    server = &apache;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    apache.stop();
    return 0;
}
