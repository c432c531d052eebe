// The importer as a running program that is interrupted, killed, limited or raced by another
// import: whatever happens, the folder of the database keeps only finished databases and what the
// user put there.

#include "import/tempfile.h"
#include "importfixture.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace importfixture;
using namespace Qt::StringLiterals;

namespace {

const QByteArray SmallCsv = "\"A\";\" \";\"СЕЛЬСКОЕ ХОЗЯЙСТВО\"\n\"A\";\"01\";\"Растениеводство\"\n";
const QStringList SmallRows = {u"1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"_s, u"2|01|Растениеводство"_s};
const QByteArray OldDatabase = "an existing database that must survive";
const int BigFileLines = 200000;

QStringList newEntries(const QString &folder, const QStringList &before)
{
    QStringList entries = folderEntries(folder);
    for (const QString &entry : before)
        entries.removeOne(entry);
    return entries;
}

// Waits until the importer has started writing a file of its own into the folder, then stops it
// there (SIGSTOP), so that whatever is sent next reaches it in the middle of writing.
bool stopWhileWriting(QProcess &tool, const QString &folder, const QStringList &before)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000) {
        for (const QString &entry : newEntries(folder, before)) {
            if (QFileInfo(folder + u'/' + entry).size() > 0) {
                ::kill(pid_t(tool.processId()), SIGSTOP);
                return true;
            }
        }
        if (tool.waitForFinished(1))
            return false;
    }
    return false;
}

// Opens a named pipe for writing once the importer has opened it for reading.
int openPipeForWriting(const QString &path, QProcess &reader)
{
    for (int attempt = 0; attempt < 30000; ++attempt) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || reader.waitForFinished(1))
            return -1;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
}

} // namespace

class TestImportInterruption : public QObject
{
    Q_OBJECT

private slots:
    void shouldRemoveTemporaryFileWhenInterrupted_data();
    void shouldRemoveTemporaryFileWhenInterrupted();
    void shouldRemoveOnlyWhatEndedImportsLeft();
    void shouldReportFileSizeLimitAsWriteError();
};

void TestImportInterruption::shouldRemoveTemporaryFileWhenInterrupted_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<bool>("replacing"); // an old database is there, and --force given

    QTest::newRow("Ctrl+C, new database") << SIGINT << u"SIGINT"_s << false;
    QTest::newRow("Ctrl+C, replacing a database") << SIGINT << u"SIGINT"_s << true;
    QTest::newRow("SIGTERM, new database") << SIGTERM << u"SIGTERM"_s << false;
    QTest::newRow("SIGTERM, replacing a database") << SIGTERM << u"SIGTERM"_s << true;
    QTest::newRow("terminal closed, replacing a database") << SIGHUP << u"SIGHUP"_s << true;
}

void TestImportInterruption::shouldRemoveTemporaryFileWhenInterrupted()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, signalName);
    QFETCH(bool, replacing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"big.csv"_s), generatedCsv(BigFileLines)));
    QVERIFY(QDir(dir.path()).mkdir(u"BASE"_s));
    if (replacing)
        QVERIFY(writeFile(dir.filePath(u"BASE/tarlis.db"_s), OldDatabase));
    const QStringList before = folderEntries(dir.filePath(u"BASE"_s));

    // Given an import stopped in the middle of writing its temporary file
    QProcess tool;
    startTool(tool, {u"--force"_s, u"big.csv"_s, u"BASE/tarlis.db"_s}, dir.path());
    QVERIFY(stopWhileWriting(tool, dir.filePath(u"BASE"_s), before));
    QCOMPARE(newEntries(dir.filePath(u"BASE"_s), before).size(), 1);

    // When the signal reaches it
    ::kill(pid_t(tool.processId()), signalNumber);
    ::kill(pid_t(tool.processId()), SIGCONT);
    const ToolRun run = finishedRun(tool);

    // Then it removes the temporary file, says so, and ends by that signal
    QCOMPARE(run.signal, signalNumber);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, u"tarlis-import: прервано (%1): база «BASE/tarlis.db» не записана, временный файл удалён; "
                      "запустите загрузку снова\n"_s.arg(signalName));
    QCOMPARE(folderEntries(dir.filePath(u"BASE"_s)), before);
    if (replacing)
        QCOMPARE(readFile(dir.filePath(u"BASE/tarlis.db"_s)), OldDatabase);
}

void TestImportInterruption::shouldRemoveOnlyWhatEndedImportsLeft()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(u"BASE"_s);
    QVERIFY(writeFile(dir.filePath(u"big.csv"_s), generatedCsv(BigFileLines)));
    QVERIFY(writeFile(dir.filePath(u"small.csv"_s), SmallCsv));
    QVERIFY(QDir(dir.path()).mkdir(u"BASE"_s));
    // Files of the user's that only look a little like the importer's.
    QVERIFY(writeFile(dir.filePath(u"BASE/.tarlis.db.bak"_s), "a backup"));
    QVERIFY(writeFile(dir.filePath(u"BASE/notes.txt"_s), "notes"));
    const QStringList usersFiles = folderEntries(base);

    // Given what an import killed with SIGKILL left behind
    QProcess killed;
    startTool(killed, {u"big.csv"_s, u"BASE/killed.db"_s}, dir.path());
    QVERIFY(stopWhileWriting(killed, base, usersFiles));
    ::kill(pid_t(killed.processId()), SIGKILL);
    QCOMPARE(finishedRun(killed).signal, SIGKILL);
    const QStringList leftover = newEntries(base, usersFiles);
    QCOMPARE(leftover.size(), 1);
    QVERIFY(csvimport::isTemporaryFileName(leftover.first()));

    // and an import still reading its input from a pipe, its temporary file open
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.csv"_s)).constData(), 0600) == 0);
    QProcess running;
    startTool(running, {u"--force"_s, u"pipe.csv"_s, u"BASE/tarlis.db"_s}, dir.path());
    int pipe = openPipeForWriting(dir.filePath(u"pipe.csv"_s), running);
    QVERIFY(pipe >= 0);
    const auto closePipe = qScopeGuard([&pipe] {
        if (pipe >= 0)
            ::close(pipe);
        pipe = -1;
    });
    QVERIFY(writeAll(pipe, "\"B\";\" \";\"ДОБЫЧА ПОЛЕЗНЫХ ИСКОПАЕМЫХ\"\n"));
    QTRY_COMPARE_WITH_TIMEOUT(newEntries(base, usersFiles + leftover).size(), 1, 60000);
    const QStringList runningFile = newEntries(base, usersFiles + leftover);
    QVERIFY(csvimport::isTemporaryFileName(runningFile.first()));

    // When another import writes into the same folder
    const ToolRun other = runTool({u"--force"_s, u"small.csv"_s, u"BASE/tarlis.db"_s}, dir.path());

    // Then it removes what the killed import left, and nothing else
    QCOMPARE(other.exitCode, 0);
    QStringList expected = usersFiles + runningFile + QStringList {u"tarlis.db"_s};
    expected.sort();
    QCOMPARE(folderEntries(base), expected);
    QCOMPARE(classifierRows(dir.filePath(u"BASE/tarlis.db"_s)), SmallRows);

    // and the running import finishes as if nothing had happened
    QVERIFY(writeAll(pipe, "\"B\";\"05\";\"Добыча угля\"\n"));
    ::close(pipe);
    pipe = -1;
    const ToolRun finished = finishedRun(running);
    QCOMPARE(finished.exitCode, 0);
    expected = usersFiles + QStringList {u"tarlis.db"_s};
    expected.sort();
    QCOMPARE(folderEntries(base), expected);
    QCOMPARE(classifierRows(dir.filePath(u"BASE/tarlis.db"_s)),
             (QStringList {u"1|B|ДОБЫЧА ПОЛЕЗНЫХ ИСКОПАЕМЫХ"_s, u"2|05|Добыча угля"_s}));
}

void TestImportInterruption::shouldReportFileSizeLimitAsWriteError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"okved.csv"_s), generatedCsv(5000)));

    // A limit on the size of the files the process writes (ulimit -f), well under the database's.
    const ToolRun run = runTool({u"okved.csv"_s, u"BASE/tarlis.db"_s}, dir.path(), [] {
        const rlimit limit {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });

    QCOMPARE(run.signal, 0);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.startsWith(u"tarlis-import: не удаётся записать базу «BASE/tarlis.db»: "_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"ulimit -f"_s), qPrintable(run.err));
    QCOMPARE(folderEntries(dir.path()), QStringList {u"okved.csv"_s});
}

QTEST_GUILESS_MAIN(TestImportInterruption)
#include "tst_importinterruption.moc"
