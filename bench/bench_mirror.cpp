// The WebDAV mirror against a real Apache (started here, on a free loopback port, as the
// tests do; needs apache2-bin and apache2-utils). Measures the first sync of 1,000
// records on a new device, the export of 1,000 records, and an import with nothing new.
// Each has a reference measured in the same iterations: the same bytes moved with plain
// QNetworkAccessManager requests against the same server (PUTs and GETs four at a time, as
// the app sends them, and one PROPFIND listing). The server keeps eight processes ready: the
// app's four connections stay open while the reference opens its own four.
#include "../tests/fakes/ApacheDav.h"
#include "../tests/fakes/MemoryCredentialStore.h"
#include "history/CloudMirror.h"
#include "history/PersistenceController.h"
#include "platform/MirroringEvents.h"
#include "platform/Preferences.h"
#include "platform/WebDavCloudAccount.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>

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
        // One import brings the whole seeded history, as before imports were bounded.
        CloudMirror::ImportBounds bounds;
        bounds.records = kRecords;
        mirror->setImportBounds(bounds);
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

// The files the server holds under the app's folders (path relative to the DAV root), with
// their bytes; `folder` is the folder holding the most of them (the records).
struct ServerFiles {
    QList<QPair<QString, QByteArray>> files;
    QString folder;
};

ServerFiles serverFiles(const QString &skip = {})
{
    ServerFiles result;
    QHash<QString, int> perFolder;
    const QString root = server->davPath();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (!skip.isEmpty() && relative.startsWith(skip))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        result.files.append({relative, file.readAll()});
        const QString folder = relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1);
        if (++perFolder[folder] > perFolder.value(result.folder))
            result.folder = folder;
    }
    return result;
}

// Plain WebDAV requests with Basic authentication: the raw cost of moving the bytes.
class RawDav {
public:
    QNetworkRequest request(const QString &relative) const
    {
        QNetworkRequest request(server->baseUrl().resolved(QUrl(relative)));
        request.setRawHeader(
            "Authorization",
            "Basic " +
                (server->user() + QLatin1Char(':') + server->password()).toUtf8().toBase64());
        return request;
    }

    // Sends `count` requests made by `send(i)`, at most `inFlight` at a time; true when
    // every one succeeded.
    template <class Send> bool run(int count, int inFlight, Send send)
    {
        QEventLoop loop;
        int next = 0, done = 0;
        bool ok = true;
        std::function<void()> start = [&] {
            QNetworkReply *reply = send(next++);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                ok = ok && reply->error() == QNetworkReply::NoError;
                reply->deleteLater();
                ++done;
                if (next < count)
                    start();
                else if (done == count)
                    loop.quit();
            });
        };
        for (int i = 0; i < std::min(inFlight, count); ++i)
            start();
        if (count > 0)
            loop.exec();
        return ok;
    }

    bool put(const QList<QPair<QString, QByteArray>> &files, const QString &folder)
    {
        return run(int(files.size()), 4, [&](int i) {
            const QString name = files[i].first.mid(files[i].first.lastIndexOf('/') + 1);
            QNetworkRequest r = request(folder + name);
            r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            return m_network.put(r, files[i].second);
        });
    }

    bool get(const QList<QPair<QString, QByteArray>> &files)
    {
        return run(int(files.size()), 4,
                   [&](int i) { return m_network.get(request(files[i].first)); });
    }

    bool send(const QByteArray &verb, const QString &relative, const QByteArray &body = {},
              const QByteArray &depth = {})
    {
        return run(1, 1, [&](int) {
            QNetworkRequest r = request(relative);
            if (!depth.isEmpty())
                r.setRawHeader("Depth", depth);
            if (!body.isEmpty())
                r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml"));
            return m_network.sendCustomRequest(r, verb, body);
        });
    }

    bool propfind(const QString &folder)
    {
        return send("PROPFIND", folder,
                    "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/>"
                    "<getcontentlength/></prop></propfind>",
                    "1");
    }

private:
    QNetworkAccessManager m_network;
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

// Per iteration: the app's export (`app_ms`), then the same record files PUT four at a time
// into a folder of their own (`reference_ms`).
void BM_ExportThousandRecords(benchmark::State &state)
{
    RawDav raw;
    double appMs = 0, referenceMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->clearFiles();
        Device device;
        device.insertRecords(kRecords);
        device.run(CloudMirror::Activity::Setup);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!device.run(CloudMirror::Activity::Export))
            state.SkipWithError("export failed");
        appMs += timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        const ServerFiles files = serverFiles();
        const QString folder = QStringLiteral("reference/");
        raw.send("MKCOL", folder);
        timer.restart();
        const bool ok = raw.put(files.files, folder);
        referenceMs += timer.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        if (!ok || files.files.size() < kRecords)
            state.SkipWithError("reference upload failed");
    }
    const double n = double(state.iterations());
    state.counters["records"] = kRecords;
    state.counters["app_ms"] = appMs / n;
    state.counters["reference_ms"] = referenceMs / n;
}

// Per iteration: setup and import on a device that has nothing yet (`app_ms`), then the
// same files fetched with GET, four at a time as the app does (`reference_ms`).
void BM_FirstSyncOfThousandRecords(benchmark::State &state)
{
    RawDav raw;
    double appMs = 0, referenceMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seedServer();
        Device device;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!device.run(CloudMirror::Activity::Import) || device.store->count() != kRecords)
            state.SkipWithError("first sync incomplete");
        appMs += timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        const ServerFiles files = serverFiles();
        timer.restart();
        const bool ok = raw.get(files.files);
        referenceMs += timer.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("reference download failed");
    }
    const double n = double(state.iterations());
    state.counters["records"] = kRecords;
    state.counters["app_ms"] = appMs / n;
    state.counters["reference_ms"] = referenceMs / n;
}

// Per iteration: an import on a device that already has all 1,000 (`app_ms`), then one
// PROPFIND listing of the records' folder (`reference_ms`).
void BM_ImportWithNothingNew(benchmark::State &state)
{
    seedServer();
    Device device;
    device.run(CloudMirror::Activity::Import);
    RawDav raw;
    const QString folder = serverFiles().folder;
    double appMs = 0, referenceMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!device.run(CloudMirror::Activity::Import))
            state.SkipWithError("import failed");
        appMs += timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        timer.restart();
        const bool ok = raw.propfind(folder);
        referenceMs += timer.nsecsElapsed() / 1e6;
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("reference listing failed");
    }
    const double n = double(state.iterations());
    state.counters["records"] = device.store->count();
    state.counters["app_ms"] = appMs / n;
    state.counters["reference_ms"] = referenceMs / n;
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
    ApacheDav apache(8);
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
