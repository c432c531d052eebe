/*
 * These tests run the tarlis-import program as a separate process in a fresh temporary folder and
 * judge it only from outside: exit code, stdout, stderr and the folder's contents afterwards. Exit
 * code 0 covers success, help and version. Code 1 covers bad arguments, 2 problems with the input,
 * and 3 problems with the database target. Each failing case also checks that the folder holds
 * exactly what the test put there, so a refused run never leaves a partial database.
 */
#include "importfixture.h"

#include "common/fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace importfixture;

namespace {

// The first line's second field is a single space, and the third name holds a semicolon inside
// quotes, so a split that ignored the quotes would break it.
const QByteArray GoodCsv = "\"A\";\" \";\"СЕЛЬСКОЕ ХОЗЯЙСТВО\"\n"
                           "\"A\";\"01\";\"Растениеводство\"\n"
                           "\"A\";\"02\";\"Лесоводство; лесозаготовки\"\n";
// Rows come out as "number|code|name" in input order. The space-coded first line becomes code A,
// so it is stored under its first field.
const QStringList GoodRows = { QStringLiteral("1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"), QStringLiteral("2|01|Растениеводство"),
                               QStringLiteral("3|02|Лесоводство; лесозаготовки") };
// Compared after each failing run to show that an existing target is never overwritten.
const QByteArray OldTarget = "an existing file that must survive";

} // namespace

class TestImportTool : public QObject
{
    Q_OBJECT

private slots:
    void shouldPrintHelpWithExitCodes_data();
    void shouldPrintHelpWithExitCodes();
    void shouldPrintVersion();
    void shouldRejectBadArguments_data();
    void shouldRejectBadArguments();
    void shouldReportOutcomeWithExitCode_data();
    void shouldReportOutcomeWithExitCode();
    void shouldNeverWriteOverTheInput_data();
    void shouldNeverWriteOverTheInput();
    void shouldRejectNulBytesAtOnce();
    void shouldStopReadingEndlessFieldAtTheLimit();
};

void TestImportTool::shouldPrintHelpWithExitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("--help") << QStringList { QStringLiteral("--help") };
    QTest::newRow("-h") << QStringList { QStringLiteral("-h") };
    // --help after a file name still prints help instead of importing that file.
    QTest::newRow("--help with a file") << QStringList { QStringLiteral("okved.csv"), QStringLiteral("--help") };
}

void TestImportTool::shouldPrintHelpWithExitCodes()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const ToolRun run = runTool(arguments, dir.path());

    // Help goes to stdout with exit 0 and lists all four exit codes. The empty folder shows no
    // database was started.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("Использование: tarlis-import [--force] ФАЙЛ.csv [БАЗА]\n")),
             qPrintable(run.out));
    for (const QString &fragment :
         { QStringLiteral("--force"), QStringLiteral("--version"), QStringLiteral("BASE/tarlis.db"),
           QStringLiteral("Коды завершения"), QStringLiteral("  0  "), QStringLiteral("  1  "), QStringLiteral("  2  "),
           QStringLiteral("  3  ") })
        QVERIFY2(run.out.contains(fragment), qPrintable(fragment));
    QCOMPARE(run.err, QString());
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

void TestImportTool::shouldPrintVersion()
{
    const ToolRun run = runTool({ QStringLiteral("--version") });

    QCOMPARE(run.exitCode, 0);
    // The expected text is the literal joined with TARLIS_IMPORT_VERSION at compile time, so the
    // build must define that macro.
    QCOMPARE(run.out, QStringLiteral("tarlis-import " TARLIS_IMPORT_VERSION "\n"));
    QCOMPARE(run.err, QString());
}

void TestImportTool::shouldRejectBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("no arguments") << QStringList() << QStringLiteral("не указан CSV-файл");
    QTest::newRow("only --force") << QStringList { QStringLiteral("--force") } << QStringLiteral("не указан CSV-файл");
    QTest::newRow("unknown long option") << QStringList { QStringLiteral("--replace"), QStringLiteral("okved.csv") }
                                         << QStringLiteral("неизвестный параметр «--replace»");
    QTest::newRow("unknown short option") << QStringList { QStringLiteral("okved.csv"), QStringLiteral("-x") }
                                          << QStringLiteral("неизвестный параметр «-x»");
    // An unknown option is reported even next to --help, so options are checked before help is
    // acted on.
    QTest::newRow("unknown option beside --help") << QStringList { QStringLiteral("--help"), QStringLiteral("--bogus") }
                                                  << QStringLiteral("неизвестный параметр «--bogus»");
    QTest::newRow("three files") << QStringList { QStringLiteral("okved.csv"), QStringLiteral("a.db"),
                                                  QStringLiteral("b.db") }
                                 << QStringLiteral("лишний аргумент «b.db»");
    QTest::newRow("empty file name") << QStringList { QStringLiteral(""), QStringLiteral("a.db") }
                                     << QStringLiteral("пустое имя CSV-файла");
    QTest::newRow("empty database name") << QStringList { QStringLiteral("--force"), QStringLiteral("okved.csv"),
                                                          QStringLiteral("") }
                                         << QStringLiteral("пустое имя файла базы");
    // A target ending in "/" or "/." or equal to ".." names a folder. The message suggests
    // tarlis.db inside it, e.g. "out/" gives "out/tarlis.db" and ".." gives "../tarlis.db".
    QTest::newRow("database name ends in /")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("out/") }
        << QStringLiteral("«out/» — это имя папки, а не файла базы; укажите файл, например «out/tarlis.db»");
    // "-f" is accepted as the short form of --force here, as in the "-f after files" row below.
    QTest::newRow("database name ends in /. with --force")
        << QStringList { QStringLiteral("-f"), QStringLiteral("okved.csv"), QStringLiteral("out/.") }
        << QStringLiteral("«out/.» — это имя папки, а не файла базы; укажите файл, например «out/tarlis.db»");
    QTest::newRow("database name is ..") << QStringList {
        QStringLiteral("okved.csv"), QStringLiteral("..")
    } << QStringLiteral("«..» — это имя папки, а не файла базы; укажите файл, например «../tarlis.db»");
}

void TestImportTool::shouldRejectBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("okved.csv")), GoodCsv));

    const ToolRun run = runTool(arguments, dir.path());

    // Every bad argument gives exit 1 and nothing on stdout. stderr carries the problem line
    // first, then the usage line and a pointer to --help. The folder keeps only okved.csv.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("tarlis-import: ") + problem + u'\n'), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Использование: tarlis-import")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("tarlis-import --help")), qPrintable(run.err));
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("okved.csv") });
}

void TestImportTool::shouldReportOutcomeWithExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("fragments"); // of stdout on success, of stderr otherwise
    QTest::addColumn<QString>("database");      // written on success

    // With no database argument the target is BASE/tarlis.db. The report names the input, its
    // detected encoding, the target and the record count.
    QTest::newRow("default database") << QStringList { QStringLiteral("okved.csv") } << 0
                                      << QStringList { QStringLiteral("Записано 3 записи"),
                                                       QStringLiteral("«okved.csv»"), QStringLiteral("UTF-8"),
                                                       QStringLiteral("«BASE/tarlis.db»") }
                                      << QStringLiteral("BASE/tarlis.db");
    QTest::newRow("named database") << QStringList { QStringLiteral("okved.csv"), QStringLiteral("out/new.db") } << 0
                                    << QStringList { QStringLiteral("Записано 3 записи"),
                                                     QStringLiteral("«out/new.db»") }
                                    << QStringLiteral("out/new.db");
    QTest::newRow("windows-1251 file") << QStringList { QStringLiteral("cp1251.csv"), QStringLiteral("new.db") } << 0
                                       << QStringList { QStringLiteral("Записано 3 записи"),
                                                        QStringLiteral("Windows-1251") }
                                       << QStringLiteral("new.db");
    QTest::newRow("existing database with --force")
        << QStringList { QStringLiteral("--force"), QStringLiteral("okved.csv"), QStringLiteral("existing.db") } << 0
        << QStringList { QStringLiteral("«existing.db»") } << QStringLiteral("existing.db");
    QTest::newRow("existing database with -f after files")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("existing.db"), QStringLiteral("-f") } << 0
        << QStringList { QStringLiteral("«existing.db»") } << QStringLiteral("existing.db");
    // "--" ends the options, so "-okved.csv" is read as a file name rather than as an unknown
    // option.
    QTest::newRow("file name after --") << QStringList { QStringLiteral("--"), QStringLiteral("-okved.csv"),
                                                         QStringLiteral("new.db") }
                                        << 0 << QStringList { QStringLiteral("«-okved.csv»") }
                                        << QStringLiteral("new.db");

    QTest::newRow("bad line") << QStringList { QStringLiteral("bad.csv") } << 2
                              << QStringList { QStringLiteral("tarlis-import: «bad.csv», строка 3: "),
                                               QStringLiteral("повторяется") }
                              << QString();
    // An input error with -f still leaves the existing database untouched.
    QTest::newRow("bad line with --force keeps database")
        << QStringList { QStringLiteral("-f"), QStringLiteral("bad.csv"), QStringLiteral("existing.db") } << 2
        << QStringList { QStringLiteral("«bad.csv», строка 3") } << QString();
    QTest::newRow("missing input") << QStringList { QStringLiteral("absent.csv") } << 2
                                   << QStringList { QStringLiteral("«absent.csv»"), QStringLiteral("не найден") }
                                   << QString();
    QTest::newRow("input is a folder") << QStringList { QStringLiteral("folder") } << 2
                                       << QStringList { QStringLiteral("«folder»") } << QString();
    QTest::newRow("empty input") << QStringList { QStringLiteral("empty.csv") } << 2
                                 << QStringList { QStringLiteral("«empty.csv»: в файле нет ни одной записи") }
                                 << QString();
    // Exit 3 covers the target. An existing database without --force is refused, and the message
    // points to --force.
    QTest::newRow("existing database without --force")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("existing.db") } << 3
        << QStringList { QStringLiteral("«existing.db» уже существует"), QStringLiteral("--force") } << QString();
    // The database folder path runs through the regular file okved.csv, so no file can be created
    // there.
    QTest::newRow("database folder is a file")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("okved.csv/tarlis.db") } << 3
        << QStringList { QStringLiteral("не удаётся создать файл в папке") } << QString();
    // The message names the broken link and the path it points to, here the absent "nowhere".
    QTest::newRow("database folder is a broken link")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("dangling/tarlis.db") } << 3
        << QStringList { QStringLiteral("/dangling» — битая символическая ссылка: она ведёт на «"),
                         QStringLiteral("/nowhere», а его нет") }
        << QString();
    QTest::newRow("a folder above the database is a broken link")
        << QStringList { QStringLiteral("okved.csv"), QStringLiteral("dangling/BASE/tarlis.db") } << 3
        << QStringList { QStringLiteral("/dangling» — битая символическая ссылка: она ведёт на «"),
                         QStringLiteral("/nowhere», а его нет") }
        << QString();
}

void TestImportTool::shouldReportOutcomeWithExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, fragments);
    QFETCH(QString, database);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("okved.csv")), GoodCsv));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("-okved.csv")), GoodCsv));
    // The same three entries in Windows-1251.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("cp1251.csv")),
                      "\"A\";\" \";\"\xd1\xc5\xcb\xdc\xd1\xca\xce\xc5 \xd5\xce\xc7\xdf\xc9\xd1\xd2\xc2\xce\"\r\n"
                      "\"A\";\"01\";\"\xd0\xe0\xf1\xf2\xe5\xed\xe8\xe5\xe2\xee\xe4\xf1\xf2\xe2\xee\"\r\n"
                      "\"A\";\"02\";\"\xcb\xe5\xf1\xee\xe2\xee\xe4\xf1\xf2\xe2\xee; \xeb\xe5\xf1\xee\xe7\xe0\xe3\xee"
                      "\xf2\xee\xe2\xea\xe8\"\r\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad.csv")),
                      GoodCsv.left(GoodCsv.lastIndexOf("\"A\";\"02\"")) + "\"A\";\"01\";\"Повтор\"\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.csv")), QByteArray()));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("existing.db")), OldTarget));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A relative link to "nowhere", which is never created, so "dangling" is broken.
    QVERIFY(QFile::link(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("dangling"))));
    // A snapshot of the folder taken before the run. A failing run must leave the listing exactly
    // like this.
    const QStringList fixture = folderEntries(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    QCOMPARE(run.exitCode, exitCode);
    // The report is stdout on success and stderr otherwise, and the other stream must be empty.
    const QString &report = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    for (const QString &fragment : std::as_const(fragments))
        QVERIFY2(report.contains(fragment), qPrintable(QStringLiteral("«%1» not in: %2").arg(fragment, report)));
    if (exitCode == 0) {
        QCOMPARE(classifierRows(dir.filePath(database)), GoodRows);
    } else {
        // On failure nothing new appears, the empty "folder" stays empty, and existing.db keeps
        // its old content.
        QCOMPARE(folderEntries(dir.path()), fixture);
        QCOMPARE(folderEntries(dir.filePath(QStringLiteral("folder"))), QStringList());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("existing.db"))), OldTarget);
    }
}

// Each row names the input again as the target by another path. That can be the same text, a path
// through s/.., an absolute path, a symbolic link either way, or a hard link.
void TestImportTool::shouldNeverWriteOverTheInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shownTarget");

    // In the folder: s/okved.csv, link.csv -> s/okved.csv, hard.csv (a second name of s/okved.csv).
    QTest::newRow("same name") << QStringList { QStringLiteral("s/okved.csv"), QStringLiteral("s/okved.csv") }
                               << QStringLiteral("«s/okved.csv»");
    QTest::newRow("same name with --force")
        << QStringList { QStringLiteral("--force"), QStringLiteral("s/okved.csv"), QStringLiteral("s/okved.csv") }
        << QStringLiteral("«s/okved.csv»");
    QTest::newRow("through s/../s") << QStringList { QStringLiteral("--force"), QStringLiteral("s/okved.csv"),
                                                     QStringLiteral("./s/../s/okved.csv") }
                                    << QStringLiteral("«./s/../s/okved.csv»");
    QTest::newRow("absolute and relative")
        << QStringList { QStringLiteral("--force"), QStringLiteral("%DIR%/s/okved.csv"), QStringLiteral("s/okved.csv") }
        << QStringLiteral("«s/okved.csv»");
    QTest::newRow("database is a symbolic link to the input")
        << QStringList { QStringLiteral("--force"), QStringLiteral("s/okved.csv"), QStringLiteral("link.csv") }
        << QStringLiteral("«link.csv»");
    QTest::newRow("input is a symbolic link to the database")
        << QStringList { QStringLiteral("--force"), QStringLiteral("link.csv"), QStringLiteral("s/okved.csv") }
        << QStringLiteral("«s/okved.csv»");
    QTest::newRow("hard link") << QStringList { QStringLiteral("--force"), QStringLiteral("s/okved.csv"),
                                                QStringLiteral("hard.csv") }
                               << QStringLiteral("«hard.csv»");
}

void TestImportTool::shouldNeverWriteOverTheInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shownTarget);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("s")));
    const QString input = dir.filePath(QStringLiteral("s/okved.csv"));
    QVERIFY(writeFile(input, GoodCsv));
    QVERIFY(QFile::link(QStringLiteral("s/okved.csv"), dir.filePath(QStringLiteral("link.csv"))));
    // A second directory entry for the same file, so the names differ but the file is the same.
    QCOMPARE(::link(QFile::encodeName(input).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("hard.csv"))).constData()),
             0);
    // "%DIR%" becomes the temporary folder's absolute path, giving the "absolute and relative" row
    // its absolute input name.
    arguments.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
    const QString before = fixture::folderState(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    // Any path to the input is refused with exit 3. The message starts with the target exactly as
    // typed (shownTarget), and neither the input nor fixture::folderState of the folder changes.
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("tarlis-import: файл базы ") + shownTarget), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("это тот же файл, что и загружаемый")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("укажите для базы другой файл")), qPrintable(run.err));
    QCOMPARE(readFile(input), GoodCsv);
    QCOMPARE(fixture::folderState(dir.path()), before);
}

void TestImportTool::shouldRejectNulBytesAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // An endless stream of zero bytes: refused at the first one, not when memory runs out.
    const ToolRun run = runTool({ QStringLiteral("/dev/zero"), QStringLiteral("BASE/tarlis.db") }, dir.path());

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err,
             QStringLiteral("tarlis-import: «/dev/zero», строка 1: нулевой байт — это не текстовый CSV-файл "
                            "или он повреждён\n"));
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

void TestImportTool::shouldStopReadingEndlessFieldAtTheLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tool;
    // /dev/stdin makes the importer read the pipe this test writes into through QProcess.
    startTool(tool, { QStringLiteral("/dev/stdin"), QStringLiteral("BASE/tarlis.db") }, dir.path());
    QVERIFY(tool.waitForStarted());

    // One line that never ends, its name growing for as long as the importer reads.
    tool.write("\"A\";\"01\";\"");
    // The test writes 64 KiB at a time and gives up after 256 MiB have been queued, in case the
    // importer never stops reading.
    const QByteArray chunk(64 * 1024, 'x');
    const qint64 giveUp = qint64(256) * 1024 * 1024;
    qint64 queued = 0;
    while (tool.state() == QProcess::Running && queued < giveUp) {
        // A new chunk is queued only while less than one chunk is still waiting, so the buffer
        // stays small. The queued bytes then nearly match what the importer was offered.
        if (tool.bytesToWrite() < chunk.size()) {
            tool.write(chunk);
            queued += chunk.size();
        }
        tool.waitForBytesWritten(100);
    }
    // Bytes still in QProcess's buffer never reached the importer, so they are subtracted from
    // what was queued.
    const qint64 delivered = queued - tool.bytesToWrite();
    tool.closeWriteChannel();
    const ToolRun run = finishedRun(tool);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(
        run.err.startsWith(QStringLiteral("tarlis-import: «/dev/stdin», строка 1: наименование длиннее 2000 байт")),
        qPrintable(run.err));
    // What a pipe and one read of the importer hold, not what was sent.
    QVERIFY2(delivered < 1024 * 1024, qPrintable(QString::number(delivered)));
    // The folder stays empty, since the failure comes while reading, before any database is
    // written.
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestImportTool)
#include "tst_importtool.moc"
