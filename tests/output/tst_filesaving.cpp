/*
 * Checks saving without a window: FileSaving::save against real directories, BubbleExport for
 * suggested names and failure state, and SaveSheetVM for listing folders and turning typed text
 * into a target. The outcome that save returns is tied to what the student reads by `messageFor`,
 * which the BubbleExport case compares against as well. Several cases share `dir`, which lasts for
 * the whole class, so files written by one remain for the next, and the name `gone` must never be
 * created in it.
 */
#include "fakes/TestEnvironment.h"
#include "output/BubbleExport.h"
#include "output/FileSaving.h"
#include "output/SaveSheetVM.h"
#include "platform/ConsoleLog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

// Saving an export: where it can go wrong and what the student is told, and the state of
// the app's own save sheet.
class TestFileSaving : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void outcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("outcome");
        QTest::newRow("new file") << dir.filePath(QStringLiteral("new.txt"))
                                  << int(FileSaving::Outcome::Saved);
        QTest::newRow("folder gone") << dir.filePath(QStringLiteral("gone/new.txt"))
                                     << int(FileSaving::Outcome::FolderMissing);
        // outcomes() creates `plain` as an ordinary file before saving, so the parent path exists
        // but is not a directory; that has to be reported like a missing folder.
        QTest::newRow("folder is a file") << dir.filePath(QStringLiteral("plain/new.txt"))
                                          << int(FileSaving::Outcome::FolderMissing);
        // Refused even to the superuser, so the row holds in a container too.
        QTest::newRow("no permission") << QStringLiteral("/sys/owlvana-export.txt")
                                       << int(FileSaving::Outcome::PermissionDenied);
    }
    void outcomes()
    {
        QFETCH(QString, path);
        QFETCH(int, outcome);
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(int(FileSaving::save(path, "contents")), outcome);
        // Checked both ways: the file exists after Saved, and no other outcome may leave one
        // behind.
        QCOMPARE(QFile::exists(path), outcome == int(FileSaving::Outcome::Saved));
        // Only Saved has an empty message, so each failure listed above must come with some text
        // to show.
        QCOMPARE(FileSaving::messageFor(FileSaving::Outcome(outcome)).isEmpty(),
                 outcome == int(FileSaving::Outcome::Saved));
    }

    // A disk that fills up mid-write: the file size limit makes the write fail as a full
    // disk does, and the old file stays as it was.
    void fullDiskKeepsTheOldFile()
    {
        // Hides the member of the same name on purpose of the last check: the directory listing
        // there must hold this case's file and nothing from the others.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("full.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write call returns an error that save() can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, since a process without privileges can raise that again
        // but not a lowered hard limit. The 64 * 1024 = 65536 bytes written below are sixteen
        // times the 4096 allowed, so the write cannot fit.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const FileSaving::Outcome outcome = FileSaving::save(path, QByteArray(64 * 1024, 'x'));
        // Limit and signal handler belong to the whole process, so both are restored before the
        // first check: a failing QCOMPARE returns at once and would leave them in force for later
        // cases.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QCOMPARE(outcome, FileSaving::Outcome::DiskFull);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.pdf")});
    }

    void exportNamesFollowTheFormat_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        // The type alone decides both the suggested name and the filter. Markdown accepts two
        // suffixes in the filter but suggests the first, giving Answer.md.
        QTest::newRow("markdown") << "text/markdown"
                                  << "Answer.md"
                                  << "Markdown (*.md *.markdown)";
        QTest::newRow("rtf") << "application/rtf"
                             << "Answer.rtf"
                             << "Rich Text (*.rtf)";
        QTest::newRow("pdf") << "application/pdf"
                             << "Answer.pdf"
                             << "PDF (*.pdf)";
        QTest::newRow("plain") << "text/plain"
                               << "Answer.txt"
                               << "Plain Text (*.txt)";
    }
    void exportNamesFollowTheFormat()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, filter);
        BubbleExport exporter;
        exporter.prepare(QStringLiteral("x"), type);
        QVERIFY(exporter.presented());
        QCOMPARE(exporter.suggestedFileName(), name);
        QCOMPARE(exporter.nameFilters(), QStringList{filter});
    }

    // A failed save is told to the student (and logged); the next export starts clean.
    void failedSaveIsShown()
    {
        QStringList log;
        ConsoleLog::setSink([&log](const QString &line) { log.append(line); });
        BubbleExport exporter;
        QSignalSpy failed(&exporter, &BubbleExport::failedChanged);
        exporter.prepare(QStringLiteral("# Hi"), ExporterTextDocument::markdownType);
        QVERIFY(!exporter.complete(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/a.md")))));
        QVERIFY(exporter.failed());
        QCOMPARE(exporter.failureMessage(),
                 FileSaving::messageFor(FileSaving::Outcome::FolderMissing));
        QCOMPARE(log, QStringList{QStringLiteral("fileWriteUnknown")});
        // A failed attempt also ends the presentation, so a retry begins with prepare(), which is
        // what clears the failure below.
        QVERIFY(!exporter.presented());

        exporter.prepare(QStringLiteral("# Hi"), ExporterTextDocument::markdownType);
        QVERIFY(!exporter.failed());
        const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.md")));
        QVERIFY(exporter.complete(url));
        QVERIFY(!exporter.failed());
        QCOMPARE(log.last(), QStringLiteral("Saved to ") + url.toString());
        // The next dialog opens where this file went.
        QCOMPARE(exporter.startFolder(), QUrl::fromLocalFile(dir.path()));
        // The sink captures the local `log` by reference, so it has to be removed before that list
        // goes out of scope.
        ConsoleLog::setSink({});
        // At least two changes are certain: on with the failed save, off with the next prepare().
        // The lower bound leaves room for further signals.
        QVERIFY(failed.count() >= 2);
    }

    void sheetListsFoldersThenFilesOfTheFormat()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("b-folder"));
        QDir(folder.path()).mkpath(QStringLiteral("A-folder"));
        QDir(folder.path()).mkpath(QStringLiteral(".hidden"));
        // With the suffix `pdf`, notes.txt must be left out while C.PDF stays, so the match
        // ignores case. The folder .hidden must not be listed either.
        for (const char *name : {"z.pdf", "notes.txt", "C.PDF"}) {
            QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SaveSheetVM vm;
        vm.setSuffix(QStringLiteral("pdf"));
        vm.setFolder(folder.path());
        QStringList names;
        for (const auto &entry : vm.entries()->entries())
            names.append(entry.name);
        QCOMPARE(names, QStringList({"A-folder", "b-folder", "C.PDF", "z.pdf"}));

        // A file lends its name; a folder opens; the enclosing folder is one step up.
        vm.choose(3);
        QCOMPARE(vm.fileName(), QStringLiteral("z.pdf"));
        QVERIFY(vm.targetExists());
        // Index 1 is b-folder in the list checked above. It is empty, so the target that existed a
        // moment ago no longer does: existence is judged in the current folder.
        vm.choose(1);
        QCOMPARE(vm.folder(), QDir(folder.path()).filePath(QStringLiteral("b-folder")));
        QVERIFY(!vm.targetExists());
        vm.goUp();
        QCOMPARE(vm.folder(), QDir::cleanPath(folder.path()));
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("suffix added") << "Notes"
                                      << "Notes.pdf" << true;
        // Notes.PDF already has the suffix in another case and is left alone, whereas the `.v2` of
        // the next row is not the format's suffix and stays as part of the name.
        QTest::newRow("suffix kept") << "Notes.PDF"
                                     << "Notes.PDF" << true;
        QTest::newRow("other suffix") << "notes.v2"
                                      << "notes.v2.pdf" << true;
        QTest::newRow("spaces trimmed") << "  Notes  "
                                        << "Notes.pdf" << true;
        QTest::newRow("empty") << "   "
                               << "" << false;
        QTest::newRow("separator") << "a/b"
                                   << "a/b.pdf" << false;
        // Adding the suffix gives `...pdf`, which a file system would accept, yet saving is
        // refused: the typed name counts, not just the finished target.
        QTest::newRow("dot dot") << ".."
                                 << "...pdf" << false;
    }
    void sheetNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        QFETCH(bool, canSave);
        SaveSheetVM vm;
        vm.setFolder(dir.path());
        vm.setSuffix(QStringLiteral("pdf"));
        vm.setFileName(typed);
        QCOMPARE(vm.targetName(), target);
        QCOMPARE(vm.canSave(), canSave);
        // The address is valid exactly when saving is allowed, so a refused name such as `a/b`
        // cannot yield a path to write to.
        QCOMPARE(vm.targetUrl().isValid(), canSave);

        // A folder that went away shows as such; the save itself tells why it failed.
        vm.setFolder(dir.filePath(QStringLiteral("gone")));
        QVERIFY(!vm.folderExists());
        // canSave depends on the name and not on the folder: `Notes` stays allowed here and `..`
        // stays refused.
        QCOMPARE(vm.canSave(), canSave);
    }
};

// Runs with a core application only, as nothing here opens a window, so no display is needed.
QTEST_GUILESS_MAIN(TestFileSaving)
#include "tst_filesaving.moc"
