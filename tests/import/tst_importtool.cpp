#include "importfixture.h"

#include "common/fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace importfixture;
using namespace Qt::StringLiterals;

namespace {

const QByteArray GoodCsv = "\"A\";\" \";\"СЕЛЬСКОЕ ХОЗЯЙСТВО\"\n"
                           "\"A\";\"01\";\"Растениеводство\"\n"
                           "\"A\";\"02\";\"Лесоводство; лесозаготовки\"\n";
const QStringList GoodRows = {u"1|A|СЕЛЬСКОЕ ХОЗЯЙСТВО"_s, u"2|01|Растениеводство"_s,
                              u"3|02|Лесоводство; лесозаготовки"_s};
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

    QTest::newRow("--help") << QStringList {u"--help"_s};
    QTest::newRow("-h") << QStringList {u"-h"_s};
    QTest::newRow("--help with a file") << QStringList {u"okved.csv"_s, u"--help"_s};
}

void TestImportTool::shouldPrintHelpWithExitCodes()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const ToolRun run = runTool(arguments, dir.path());

    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(u"Использование: tarlis-import [--force] ФАЙЛ.csv [БАЗА]\n"_s), qPrintable(run.out));
    for (const QString &fragment : {u"--force"_s, u"--version"_s, u"BASE/tarlis.db"_s, u"Коды завершения"_s,
                                    u"  0  "_s, u"  1  "_s, u"  2  "_s, u"  3  "_s})
        QVERIFY2(run.out.contains(fragment), qPrintable(fragment));
    QCOMPARE(run.err, QString());
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

void TestImportTool::shouldPrintVersion()
{
    const ToolRun run = runTool({u"--version"_s});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, u"tarlis-import " TARLIS_IMPORT_VERSION "\n"_s);
    QCOMPARE(run.err, QString());
}

void TestImportTool::shouldRejectBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("no arguments") << QStringList() << u"не указан CSV-файл"_s;
    QTest::newRow("only --force") << QStringList {u"--force"_s} << u"не указан CSV-файл"_s;
    QTest::newRow("unknown long option") << QStringList {u"--replace"_s, u"okved.csv"_s}
                                         << u"неизвестный параметр «--replace»"_s;
    QTest::newRow("unknown short option") << QStringList {u"okved.csv"_s, u"-x"_s} << u"неизвестный параметр «-x»"_s;
    QTest::newRow("unknown option beside --help") << QStringList {u"--help"_s, u"--bogus"_s}
                                                  << u"неизвестный параметр «--bogus»"_s;
    QTest::newRow("three files") << QStringList {u"okved.csv"_s, u"a.db"_s, u"b.db"_s}
                                 << u"лишний аргумент «b.db»"_s;
    QTest::newRow("empty file name") << QStringList {u""_s, u"a.db"_s} << u"пустое имя CSV-файла"_s;
    QTest::newRow("empty database name") << QStringList {u"--force"_s, u"okved.csv"_s, u""_s}
                                         << u"пустое имя файла базы"_s;
    QTest::newRow("database name ends in /")
        << QStringList {u"okved.csv"_s, u"out/"_s}
        << u"«out/» — это имя папки, а не файла базы; укажите файл, например «out/tarlis.db»"_s;
    QTest::newRow("database name ends in /. with --force")
        << QStringList {u"-f"_s, u"okved.csv"_s, u"out/."_s}
        << u"«out/.» — это имя папки, а не файла базы; укажите файл, например «out/tarlis.db»"_s;
    QTest::newRow("database name is ..")
        << QStringList {u"okved.csv"_s, u".."_s}
        << u"«..» — это имя папки, а не файла базы; укажите файл, например «../tarlis.db»"_s;
}

void TestImportTool::shouldRejectBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"okved.csv"_s), GoodCsv));

    const ToolRun run = runTool(arguments, dir.path());

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(u"tarlis-import: "_s + problem + u'\n'), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"Использование: tarlis-import"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"tarlis-import --help"_s), qPrintable(run.err));
    QCOMPARE(folderEntries(dir.path()), QStringList {u"okved.csv"_s});
}

void TestImportTool::shouldReportOutcomeWithExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("fragments"); // of stdout on success, of stderr otherwise
    QTest::addColumn<QString>("database");      // written on success

    QTest::newRow("default database")
        << QStringList {u"okved.csv"_s} << 0
        << QStringList {u"Записано 3 записи"_s, u"«okved.csv»"_s, u"UTF-8"_s, u"«BASE/tarlis.db»"_s}
        << u"BASE/tarlis.db"_s;
    QTest::newRow("named database") << QStringList {u"okved.csv"_s, u"out/new.db"_s} << 0
                                    << QStringList {u"Записано 3 записи"_s, u"«out/new.db»"_s} << u"out/new.db"_s;
    QTest::newRow("windows-1251 file") << QStringList {u"cp1251.csv"_s, u"new.db"_s} << 0
                                       << QStringList {u"Записано 3 записи"_s, u"Windows-1251"_s} << u"new.db"_s;
    QTest::newRow("existing database with --force") << QStringList {u"--force"_s, u"okved.csv"_s, u"existing.db"_s}
                                                    << 0 << QStringList {u"«existing.db»"_s} << u"existing.db"_s;
    QTest::newRow("existing database with -f after files") << QStringList {u"okved.csv"_s, u"existing.db"_s, u"-f"_s}
                                                           << 0 << QStringList {u"«existing.db»"_s} << u"existing.db"_s;
    QTest::newRow("file name after --") << QStringList {u"--"_s, u"-okved.csv"_s, u"new.db"_s} << 0
                                        << QStringList {u"«-okved.csv»"_s} << u"new.db"_s;

    QTest::newRow("bad line") << QStringList {u"bad.csv"_s} << 2
                              << QStringList {u"tarlis-import: «bad.csv», строка 3: "_s, u"повторяется"_s} << QString();
    QTest::newRow("bad line with --force keeps database")
        << QStringList {u"-f"_s, u"bad.csv"_s, u"existing.db"_s} << 2 << QStringList {u"«bad.csv», строка 3"_s}
        << QString();
    QTest::newRow("missing input") << QStringList {u"absent.csv"_s} << 2
                                   << QStringList {u"«absent.csv»"_s, u"не найден"_s} << QString();
    QTest::newRow("input is a folder") << QStringList {u"folder"_s} << 2 << QStringList {u"«folder»"_s} << QString();
    QTest::newRow("empty input") << QStringList {u"empty.csv"_s} << 2
                                 << QStringList {u"«empty.csv»: в файле нет ни одной записи"_s} << QString();
    QTest::newRow("existing database without --force")
        << QStringList {u"okved.csv"_s, u"existing.db"_s} << 3
        << QStringList {u"«existing.db» уже существует"_s, u"--force"_s} << QString();
    QTest::newRow("database folder is a file") << QStringList {u"okved.csv"_s, u"okved.csv/tarlis.db"_s} << 3
                                               << QStringList {u"не удаётся создать файл в папке"_s} << QString();
    QTest::newRow("database folder is a broken link")
        << QStringList {u"okved.csv"_s, u"dangling/tarlis.db"_s} << 3
        << QStringList {u"/dangling» — битая символическая ссылка: она ведёт на «"_s, u"/nowhere», а его нет"_s} << QString();
    QTest::newRow("a folder above the database is a broken link")
        << QStringList {u"okved.csv"_s, u"dangling/BASE/tarlis.db"_s} << 3
        << QStringList {u"/dangling» — битая символическая ссылка: она ведёт на «"_s, u"/nowhere», а его нет"_s} << QString();
}

void TestImportTool::shouldReportOutcomeWithExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, fragments);
    QFETCH(QString, database);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"okved.csv"_s), GoodCsv));
    QVERIFY(writeFile(dir.filePath(u"-okved.csv"_s), GoodCsv));
    // The same three entries in Windows-1251.
    QVERIFY(writeFile(dir.filePath(u"cp1251.csv"_s),
                      "\"A\";\" \";\"\xd1\xc5\xcb\xdc\xd1\xca\xce\xc5 \xd5\xce\xc7\xdf\xc9\xd1\xd2\xc2\xce\"\r\n"
                      "\"A\";\"01\";\"\xd0\xe0\xf1\xf2\xe5\xed\xe8\xe5\xe2\xee\xe4\xf1\xf2\xe2\xee\"\r\n"
                      "\"A\";\"02\";\"\xcb\xe5\xf1\xee\xe2\xee\xe4\xf1\xf2\xe2\xee; \xeb\xe5\xf1\xee\xe7\xe0\xe3\xee"
                      "\xf2\xee\xe2\xea\xe8\"\r\n"));
    QVERIFY(writeFile(dir.filePath(u"bad.csv"_s), GoodCsv.left(GoodCsv.lastIndexOf("\"A\";\"02\""))
                                                       + "\"A\";\"01\";\"Повтор\"\n"));
    QVERIFY(writeFile(dir.filePath(u"empty.csv"_s), QByteArray()));
    QVERIFY(writeFile(dir.filePath(u"existing.db"_s), OldTarget));
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QVERIFY(QFile::link(u"nowhere"_s, dir.filePath(u"dangling"_s)));
    const QStringList fixture = folderEntries(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    QCOMPARE(run.exitCode, exitCode);
    const QString &report = exitCode == 0 ? run.out : run.err;
    QCOMPARE(exitCode == 0 ? run.err : run.out, QString());
    for (const QString &fragment : std::as_const(fragments))
        QVERIFY2(report.contains(fragment), qPrintable(u"«%1» not in: %2"_s.arg(fragment, report)));
    if (exitCode == 0) {
        QCOMPARE(classifierRows(dir.filePath(database)), GoodRows);
    } else {
        QCOMPARE(folderEntries(dir.path()), fixture);
        QCOMPARE(folderEntries(dir.filePath(u"folder"_s)), QStringList());
        QCOMPARE(readFile(dir.filePath(u"existing.db"_s)), OldTarget);
    }
}

void TestImportTool::shouldNeverWriteOverTheInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shownTarget");

    // In the folder: s/okved.csv, link.csv -> s/okved.csv, hard.csv (a second name of s/okved.csv).
    QTest::newRow("same name") << QStringList {u"s/okved.csv"_s, u"s/okved.csv"_s} << u"«s/okved.csv»"_s;
    QTest::newRow("same name with --force") << QStringList {u"--force"_s, u"s/okved.csv"_s, u"s/okved.csv"_s}
                                            << u"«s/okved.csv»"_s;
    QTest::newRow("through s/../s") << QStringList {u"--force"_s, u"s/okved.csv"_s, u"./s/../s/okved.csv"_s}
                                    << u"«./s/../s/okved.csv»"_s;
    QTest::newRow("absolute and relative") << QStringList {u"--force"_s, u"%DIR%/s/okved.csv"_s, u"s/okved.csv"_s}
                                           << u"«s/okved.csv»"_s;
    QTest::newRow("database is a symbolic link to the input")
        << QStringList {u"--force"_s, u"s/okved.csv"_s, u"link.csv"_s} << u"«link.csv»"_s;
    QTest::newRow("input is a symbolic link to the database")
        << QStringList {u"--force"_s, u"link.csv"_s, u"s/okved.csv"_s} << u"«s/okved.csv»"_s;
    QTest::newRow("hard link") << QStringList {u"--force"_s, u"s/okved.csv"_s, u"hard.csv"_s} << u"«hard.csv»"_s;
}

void TestImportTool::shouldNeverWriteOverTheInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shownTarget);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"s"_s));
    const QString input = dir.filePath(u"s/okved.csv"_s);
    QVERIFY(writeFile(input, GoodCsv));
    QVERIFY(QFile::link(u"s/okved.csv"_s, dir.filePath(u"link.csv"_s)));
    QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(dir.filePath(u"hard.csv"_s)).constData()), 0);
    arguments.replaceInStrings(u"%DIR%"_s, dir.path());
    const QString before = fixture::folderState(dir.path());

    const ToolRun run = runTool(arguments, dir.path());

    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(u"tarlis-import: файл базы "_s + shownTarget), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"это тот же файл, что и загружаемый"_s), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"укажите для базы другой файл"_s), qPrintable(run.err));
    QCOMPARE(readFile(input), GoodCsv);
    QCOMPARE(fixture::folderState(dir.path()), before);
}

void TestImportTool::shouldRejectNulBytesAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // An endless stream of zero bytes: refused at the first one, not when memory runs out.
    const ToolRun run = runTool({u"/dev/zero"_s, u"BASE/tarlis.db"_s}, dir.path());

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, u"tarlis-import: «/dev/zero», строка 1: нулевой байт — это не текстовый CSV-файл "
                      "или он повреждён\n"_s);
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

void TestImportTool::shouldStopReadingEndlessFieldAtTheLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tool;
    startTool(tool, {u"/dev/stdin"_s, u"BASE/tarlis.db"_s}, dir.path());
    QVERIFY(tool.waitForStarted());

    // One line that never ends, its name growing for as long as the importer reads.
    tool.write("\"A\";\"01\";\"");
    const QByteArray chunk(64 * 1024, 'x');
    const qint64 giveUp = qint64(256) * 1024 * 1024;
    qint64 queued = 0;
    while (tool.state() == QProcess::Running && queued < giveUp) {
        if (tool.bytesToWrite() < chunk.size()) {
            tool.write(chunk);
            queued += chunk.size();
        }
        tool.waitForBytesWritten(100);
    }
    const qint64 delivered = queued - tool.bytesToWrite();
    tool.closeWriteChannel();
    const ToolRun run = finishedRun(tool);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(u"tarlis-import: «/dev/stdin», строка 1: наименование длиннее 2000 байт"_s),
             qPrintable(run.err));
    // What a pipe and one read of the importer hold, not what was sent.
    QVERIFY2(delivered < 1024 * 1024, qPrintable(QString::number(delivered)));
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestImportTool)
#include "tst_importtool.moc"
