// The reference of the recognition benchmarks: Tesseract's own command-line program
// (`tesseract`, Debian package tesseract-ocr) reading the same image from a PNG file with
// the settings the app's engine ends up with: the languages of the detected script, the
// LSTM engine, automatic page segmentation, Sauvola thresholding, dictionaries off and the
// same user words. The program loads its models on every run.
#pragma once

#include "conversation/TextRecognition.h"
#include "platform/TesseractEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace TesseractReference {

inline bool isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty();
}

// The languages the app's engine loads for Latin text: every installed model of the
// script, English first.
inline QString appLanguages()
{
    return TesseractEngine().languagesForScript(QStringLiteral("Latin")).join(QLatin1Char('+'));
}

// A temporary folder holding the user-words file and the image the program reads.
class Workspace {
public:
    Workspace()
    {
        QFile file(wordsPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(TextRecognition::customWords().join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QString pngPath() const { return m_dir.filePath(QStringLiteral("image.png")); }
    QString wordsPath() const { return m_dir.filePath(QStringLiteral("words.txt")); }

private:
    QTemporaryDir m_dir;
};

// Runs the program on `png`; returns its text, empty on failure.
inline QString run(const QString &png, const QString &languages, const QString &words)
{
    QProcess tesseract;
    tesseract.start(QStringLiteral("tesseract"), {png,
                                                  QStringLiteral("stdout"),
                                                  QStringLiteral("-l"),
                                                  languages,
                                                  QStringLiteral("--oem"),
                                                  QStringLiteral("1"),
                                                  QStringLiteral("--psm"),
                                                  QStringLiteral("3"),
                                                  QStringLiteral("--user-words"),
                                                  words,
                                                  QStringLiteral("-c"),
                                                  QStringLiteral("thresholding_method=2"),
                                                  QStringLiteral("-c"),
                                                  QStringLiteral("load_system_dawg=0"),
                                                  QStringLiteral("-c"),
                                                  QStringLiteral("load_freq_dawg=0"),
                                                  QStringLiteral("-c"),
                                                  QStringLiteral("load_unambig_dawg=0"),
                                                  QStringLiteral("-c"),
                                                  QStringLiteral("load_bigram_dawg=0")});
    if (!tesseract.waitForFinished(120'000) || tesseract.exitCode() != 0)
        return {};
    return QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed();
}

// One run of the program on `image`, outside the benchmark's own timing: the image is saved
// into the workspace and the program's wall time added to `ms`. Empty when the program
// failed; the benchmark is then marked with the error.
inline QString timedRun(benchmark::State &state, const Workspace &workspace, const QImage &image,
                        const QString &languages, double &ms)
{
    state.PauseTiming();
    image.save(workspace.pngPath());
    QElapsedTimer timer;
    timer.start();
    const QString text = run(workspace.pngPath(), languages, workspace.wordsPath());
    ms += timer.nsecsElapsed() / 1e6;
    state.ResumeTiming();
    if (text.isEmpty())
        state.SkipWithError("the tesseract program failed");
    return text;
}

} // namespace TesseractReference
