/*
 * Runs the PDF helper as a child process and turns its output and exit status into a Result. The
 * calling thread blocks in a polling loop that gathers output and watches cancellation, the
 * deadline and the output size. Text is returned only after a normal exit with code 0, a size
 * within bounds and valid UTF-8; every other ending returns an empty text with its outcome.
 */
#include "intake/DocumentTextPdf.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <cstdio>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace DocumentTextPdf {
namespace {

const QString helperName = QStringLiteral("owlvana-pdf-text");

QString &helperOverride()
{
    // One value for the whole process, read without a lock, so set it before an extraction runs on
    // another thread.
    static QString path;
    return path;
}

} // namespace

QString helperPath()
{
    // An override is not checked here; a path that cannot be started ends as NoHelper in
    // extractInChild.
    if (!helperOverride().isEmpty())
        return helperOverride();
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + u'/' + helperName,
          QDir::cleanPath(dir + QStringLiteral("/../libexec/owlvana/") + helperName)}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

void setHelperPath(const QString &path)
{
    helperOverride() = path;
}

Result extractInChild(const QString &path, const DocumentTextLimits &limits,
                      const std::atomic<bool> *cancelled)
{
    const QString helper = helperPath();
    if (helper.isEmpty())
        return {Outcome::NoHelper, QString()};
    const QDeadlineTimer deadline(limits.deadlineMs);

    QProcess process;
    process.setProgram(helper);
    process.setArguments(
        {path, QString::number(limits.pdfPages), QString::number(limits.extractedCharacters)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t memory = rlim_t(limits.pdfMemoryBytes);
    // Whole seconds plus two: 20000 ms gives 22, so the wall-clock deadline normally ends the
    // child first.
    const rlim_t cpuSeconds = rlim_t(limits.deadlineMs / 1000 + 2);
    process.setChildProcessModifier([memory, cpuSeconds] {
        // Only async-signal-safe calls between fork and exec.
        const rlimit addressSpace{memory, memory};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const rlimit cpu{cpuSeconds, cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        // The child goes with the thread that waits for it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start();
    if (!process.waitForStarted(int(qMax<qint64>(1000, deadline.remainingTime()))))
        return {Outcome::NoHelper, QString()};

    // UTF-8 of the character limit, and a little more: a child that writes beyond it is not
    // the helper as built.
    const qint64 maxBytes = qint64(limits.extractedCharacters) * 3 + 16;
    QByteArray out;
    // Waits after the kill so that the child is reaped before `process` is destroyed.
    auto stop = [&process](Outcome outcome) {
        process.kill();
        process.waitForFinished(5000);
        return Result{outcome, QString()};
    };
    while (process.state() != QProcess::NotRunning) {
        if (cancelled && cancelled->load())
            return stop(Outcome::Cancelled);
        if (deadline.hasExpired())
            return stop(Outcome::TooSlow);
        // Returns after 50 ms at the latest, which keeps the checks above frequent while the child
        // is silent.
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        if (out.size() > maxBytes)
            return stop(Outcome::OverLimits);
    }
    // Picks up output that arrived between the last read and the exit.
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return {Outcome::OverLimits, QString()};
    switch (process.exitCode()) {
    case 0:
        break;
    case HelperExit::notReadable:
        return {Outcome::NotReadable, QString()};
    case HelperExit::tooManyPages:
        return {Outcome::TooManyPages, QString()};
    // Includes HelperExit::usage, which the helper also returns when writing its output fails.
    default:
        return {Outcome::OverLimits, QString()};
    }
    if (out.size() > maxBytes)
        return {Outcome::OverLimits, QString()};
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(out);
    if (decoder.hasError())
        return {Outcome::OverLimits, QString()};
    return {Outcome::Text, text};
}

} // namespace DocumentTextPdf
