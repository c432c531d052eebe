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

namespace {

const QByteArray SmallCsv = "\"A\";\" \";\"СЕЛЬСКОЕ ХОЗЯЙСТВО\"\n\"A\";\"01\";\"Растениеводство\"\n";
const QStringList SmallRows = { QStringLiteral("1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"), QStringLiteral("2|01|Растениеводство") };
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

    QTest::newRow("Ctrl+C, new database") << SIGINT << QStringLiteral("SIGINT") << false;
    QTest::newRow("Ctrl+C, replacing a database") << SIGINT << QStringLiteral("SIGINT") << true;
    QTest::newRow("SIGTERM, new database") << SIGTERM << QStringLiteral("SIGTERM") << false;
    QTest::newRow("SIGTERM, replacing a database") << SIGTERM << QStringLiteral("SIGTERM") << true;
    QTest::newRow("terminal closed, replacing a database") << SIGHUP << QStringLiteral("SIGHUP") << true;
}

void TestImportInterruption::shouldRemoveTemporaryFileWhenInterrupted()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, signalName);
    QFETCH(bool, replacing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("big.csv")), generatedCsv(BigFileLines)));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("BASE")));
    if (replacing)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("BASE/tarlis.db")), OldDatabase));
    const QStringList before = folderEntries(dir.filePath(QStringLiteral("BASE")));

    // Given an import stopped in the middle of writing its temporary file
    QProcess tool;
    startTool(tool, { QStringLiteral("--force"), QStringLiteral("big.csv"), QStringLiteral("BASE/tarlis.db") },
              dir.path());
    QVERIFY(stopWhileWriting(tool, dir.filePath(QStringLiteral("BASE")), before));
    QCOMPARE(newEntries(dir.filePath(QStringLiteral("BASE")), before).size(), 1);

    // When the signal reaches it
    ::kill(pid_t(tool.processId()), signalNumber);
    ::kill(pid_t(tool.processId()), SIGCONT);
    const ToolRun run = finishedRun(tool);

    // Then it removes the temporary file, says so, and ends by that signal
    QCOMPARE(run.signal, signalNumber);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err,
             QStringLiteral("tarlis-import: прервано (%1): база «BASE/tarlis.db» не записана, временный файл удалён; "
                            "запустите загрузку снова\n")
                 .arg(signalName));
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("BASE"))), before);
    if (replacing)
        QCOMPARE(readFile(dir.filePath(QStringLiteral("BASE/tarlis.db"))), OldDatabase);
}

void TestImportInterruption::shouldRemoveOnlyWhatEndedImportsLeft()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("BASE"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("big.csv")), generatedCsv(BigFileLines)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("small.csv")), SmallCsv));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("BASE")));
    // Files of the user's that only look a little like the importer's.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("BASE/.tarlis.db.bak")), "a backup"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("BASE/notes.txt")), "notes"));
    const QStringList usersFiles = folderEntries(base);

    // Given what an import killed with SIGKILL left behind
    QProcess killed;
    startTool(killed, { QStringLiteral("big.csv"), QStringLiteral("BASE/killed.db") }, dir.path());
    QVERIFY(stopWhileWriting(killed, base, usersFiles));
    ::kill(pid_t(killed.processId()), SIGKILL);
    QCOMPARE(finishedRun(killed).signal, SIGKILL);
    const QStringList leftover = newEntries(base, usersFiles);
    QCOMPARE(leftover.size(), 1);
    QVERIFY(csvimport::isTemporaryFileName(leftover.first()));

    // and an import still reading its input from a pipe, its temporary file open
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.csv"))).constData(), 0600) == 0);
    QProcess running;
    startTool(running, { QStringLiteral("--force"), QStringLiteral("pipe.csv"), QStringLiteral("BASE/tarlis.db") },
              dir.path());
    int pipe = openPipeForWriting(dir.filePath(QStringLiteral("pipe.csv")), running);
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
    const ToolRun other = runTool(
        { QStringLiteral("--force"), QStringLiteral("small.csv"), QStringLiteral("BASE/tarlis.db") }, dir.path());

    // Then it removes what the killed import left, and nothing else
    QCOMPARE(other.exitCode, 0);
    QStringList expected = usersFiles + runningFile + QStringList { QStringLiteral("tarlis.db") };
    expected.sort();
    QCOMPARE(folderEntries(base), expected);
    QCOMPARE(classifierRows(dir.filePath(QStringLiteral("BASE/tarlis.db"))), SmallRows);

    // and the running import finishes as if nothing had happened
    QVERIFY(writeAll(pipe, "\"B\";\"05\";\"Добыча угля\"\n"));
    ::close(pipe);
    pipe = -1;
    const ToolRun finished = finishedRun(running);
    QCOMPARE(finished.exitCode, 0);
    expected = usersFiles + QStringList { QStringLiteral("tarlis.db") };
    expected.sort();
    QCOMPARE(folderEntries(base), expected);
    QCOMPARE(classifierRows(dir.filePath(QStringLiteral("BASE/tarlis.db"))),
             (QStringList { QStringLiteral("1|B|ДОБЫЧА ПОЛЕЗНЫХ ИСКОПАЕМЫХ"), QStringLiteral("2|05|Добыча угля") }));
}

void TestImportInterruption::shouldReportFileSizeLimitAsWriteError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("okved.csv")), generatedCsv(5000)));

    // A limit on the size of the files the process writes (ulimit -f), well under the database's.
    const ToolRun run = runTool({ QStringLiteral("okved.csv"), QStringLiteral("BASE/tarlis.db") }, dir.path(), [] {
        const rlimit limit { 64 * 1024, 64 * 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });

    QCOMPARE(run.signal, 0);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.startsWith(QStringLiteral("tarlis-import: не удаётся записать базу «BASE/tarlis.db»: ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("ulimit -f")), qPrintable(run.err));
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("okved.csv") });
}

QTEST_GUILESS_MAIN(TestImportInterruption)
#include "tst_importinterruption.moc"
