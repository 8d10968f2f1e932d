// The reference of the recognition benchmarks: Tesseract's own command-line program
// (`tesseract`, Debian package tesseract-ocr) reading the same image from a PNG file, in
// its default configuration (`tesseract image.png stdout`: English with its dictionaries,
// LSTM, automatic page segmentation) or, for the timings, that with local (Sauvola)
// thresholding, without which it reads nothing at all of a photo under uneven light and
// finishes early. The program loads its models on every run. Its wall time and CPU time
// (its process's user and system time) are measured; the app's CPU time is this process's,
// which does nothing else meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>
#include <sys/resource.h>

namespace TesseractReference {

inline bool isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty();
}

// User and system time in milliseconds of this process (`RUSAGE_SELF`) or of its finished
// children (`RUSAGE_CHILDREN`).
inline double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall and CPU time of a piece of work in this process, added up over iterations.
struct Clock {
    double ms = 0;
    double cpu = 0;
    template <typename Work> auto measure(Work &&work)
    {
        QElapsedTimer timer;
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        timer.start();
        struct Add {
            Clock &clock;
            QElapsedTimer &timer;
            double cpuBefore;
            ~Add()
            {
                clock.ms += timer.nsecsElapsed() / 1e6;
                clock.cpu += cpuMs(RUSAGE_SELF) - cpuBefore;
            }
        } add{*this, timer, cpuBefore};
        return work();
    }
};

// A temporary folder holding the image the program reads.
class Workspace {
public:
    QString pngPath() const { return m_dir.filePath(QStringLiteral("image.png")); }

private:
    QTemporaryDir m_dir;
};

// Runs the program on `png` in its default configuration; returns its text (empty when it
// read nothing), nothing when it failed.
enum class Configuration {
    Default,       // tesseract image.png stdout
    ReadingPhotos, // the same with -c thresholding_method=2
};

inline std::optional<QString> run(const QString &png, Configuration configuration)
{
    QStringList arguments = {png, QStringLiteral("stdout")};
    if (configuration == Configuration::ReadingPhotos)
        arguments << QStringLiteral("-c") << QStringLiteral("thresholding_method=2");
    QProcess tesseract;
    tesseract.start(QStringLiteral("tesseract"), arguments);
    if (!tesseract.waitForFinished(120'000) || tesseract.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}

// One run of the program on `image`, outside the benchmark's own timing: the image is saved
// into the workspace and the program's wall and CPU time added to `clock`. When the program
// fails the benchmark is marked with the error and the text is empty.
inline QString timedRun(benchmark::State &state, const Workspace &workspace, const QImage &image,
                        Clock &clock, Configuration configuration = Configuration::ReadingPhotos)
{
    state.PauseTiming();
    image.save(workspace.pngPath());
    QElapsedTimer timer;
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    timer.start();
    const std::optional<QString> text = run(workspace.pngPath(), configuration);
    clock.ms += timer.nsecsElapsed() / 1e6;
    clock.cpu += cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    state.ResumeTiming();
    if (!text)
        state.SkipWithError("the tesseract program failed");
    return text.value_or(QString());
}

// The counters of a side-by-side run: wall and CPU time per iteration, each way.
inline void report(benchmark::State &state, const Clock &app, const Clock &reference)
{
    const double n = double(state.iterations());
    state.counters["app_ms"] = app.ms / n;
    state.counters["app_cpu_ms"] = app.cpu / n;
    state.counters["reference_ms"] = reference.ms / n;
    state.counters["reference_cpu_ms"] = reference.cpu / n;
}

} // namespace TesseractReference
