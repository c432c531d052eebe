/*
 * Drives the running program against hostile input: damaged or odd database files, rows with
 * unusual contents, extreme search text, bad clipboard bytes, a file replaced while the program
 * has it open, and leftover write-ahead log files beside a replaced file. Each test builds the
 * BASE folder inside a fresh ProgramRun, starts the program, and collects every message box it
 * raises through the fixture's answerMessageBoxes. Searches go through the real search line by
 * pasting and pressing Enter. Most tests snapshot the folder with fixture::folderState before the
 * program runs and compare it after a normal close, so any file the program wrote, changed or left
 * behind fails the test.
 */
#include "data/dt1.h"
#include "forms/mnfrm.h"
#include "forms/programrun.h"
#include "widgets/tapplication.h"
#include "grid/tdbgridmodel.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

using fixture::Entry;

namespace {

// The program's informational reply to a search with no match. shouldAnswerAnySearchText also uses
// it as a marker in its data to mean "expect this box" rather than a code.
const QString NotFound = QStringLiteral("Код вида деятельности по запросу не найден!");

// Builds rows with ids 1..rows and codes "XX.YY" made from i / 100 and i % 100, each zero-padded
// to two digits. For example, i = 1 gives "00.01", i = 50 gives "00.50" and i = 123 gives "01.23".
// Every name ends in a run of 60 copies of one character, so the rows have some bulk.
QList<Entry> classifier(int rows)
{
    QList<Entry> entries;
    for (int i = 1; i <= rows; ++i)
        entries.append(
            { i, QStringLiteral("%1.%2").arg(i / 100, 2, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0')),
              QStringLiteral("Выращивание культур, вид %1: %2").arg(i).arg(QString(60, QChar(0x0436))) });
    return entries;
}

// The fixed seed makes every call return the same bytes for the same size. A test that fails on
// "random" data therefore fails the same way each run.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(12345);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A failed QVERIFY returns only from this helper. The calling test keeps running, with the failure
// already recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A valid database whose bytes are then damaged by the given change.
void damagedDatabase(const QString &path, const std::function<void(QByteArray &)> &damage)
{
    // Uses 3000 rows so the file spans many pages. Halving it or overwriting a middle page then
    // hits real table data.
    fixture::createClassifier(path, classifier(3000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    damage(bytes);
    writeFile(path, bytes);
}

// Another program holding the database locked for writing, until it is stopped.
class Locker
{
public:
    // Starts python3 with a script that opens the database in autocommit mode and takes an
    // exclusive transaction. It prints "locked" only once the lock is held, then blocks reading
    // stdin. locked() is true only if that word arrived within 10 s.
    explicit Locker(const QString &path)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        { QStringLiteral("-c"),
                          QStringLiteral("import sqlite3, sys\n"
                                         "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                         "c.execute('BEGIN EXCLUSIVE')\n"
                                         "print('locked', flush=True)\n"
                                         "sys.stdin.read()\n"),
                          path });
        m_locked = m_process.waitForReadyRead(10000) && m_process.readAll().contains("locked");
    }
    // Closing stdin ends the script's read, so the script exits and its lock goes with it. If it
    // has not ended after 5 s, it is killed.
    ~Locker()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    [[nodiscard]] bool locked() const { return m_locked; }

private:
    QProcess m_process;
    bool m_locked = false;
};

// Joins the texts of the seen boxes with " | ". No boxes give an empty string, which is how the
// tests assert that no message appeared.
QString describe(const QList<fixture::MessageBoxSeen> &boxes)
{
    QStringList texts;
    for (const fixture::MessageBoxSeen &box : boxes)
        texts << box.text;
    return texts.join(QStringLiteral(" | "));
}

// Pastes text into the search line as a user would, and presses Enter.
QList<fixture::MessageBoxSeen> pasteAndFind(QMimeData *data)
{
    // The clipboard takes ownership of the QMimeData, so callers pass a new object each time.
    // Ctrl+V sends the text through the line edit's own paste path instead of setting it directly.
    QApplication::clipboard()->setMimeData(data);
    FormMain->EditFind->clear();
    FormMain->EditFind->setFocus();
    QTest::keyClick(FormMain->EditFind, Qt::Key_V, Qt::ControlModifier);
    // Only the Enter press runs inside answerMessageBoxes, so only the boxes raised by the search
    // itself are returned.
    return fixture::answerMessageBoxes([] { QTest::keyClick(FormMain->EditFind, Qt::Key_Return); });
}

// Plain-text search through the clipboard. This is the usual way the tests type a query.
QList<fixture::MessageBoxSeen> find(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return pasteAndFind(data);
}

// Closes the main window while the event loop runs, as the close box does; the loop's status.
int closeNormally()
{
    // The zero-delay close fires only once exec() has started the loop. The 10 s failsafe exits
    // the loop with 99, so a window that does not end the loop fails the comparison with 0 instead
    // of hanging the test.
    QTimer::singleShot(0, FormMain, &QWidget::close);
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failsafe.start(10000);
    return QCoreApplication::exec();
}

} // namespace

// One slot per hostile situation. The _data slots feed the table-driven ones, and each row gets a
// fresh program run.
class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void shouldReportBrokenDatabaseWithoutWriting_data();
    void shouldReportBrokenDatabaseWithoutWriting();
    void shouldShowOddRowsAsTheyAre_data();
    void shouldShowOddRowsAsTheyAre();
    void shouldAnswerAnySearchText_data();
    void shouldAnswerAnySearchText();
    void shouldSayWhenSearchTextIsTooLongForTheEngine();
    void shouldAnswerInvalidUtf8FromTheClipboard();
    void shouldReportFileChangedUnderTheProgram_data();
    void shouldReportFileChangedUnderTheProgram();
    void shouldReadOnlyTheMainFileBesideALog_data();
    void shouldReadOnlyTheMainFileBesideALog();
};

void TestHostile::initTestCase()
{
    // Runs once, before any test function.
    installApplicationErrorHandler();
}

void TestHostile::shouldReportBrokenDatabaseWithoutWriting_data()
{
    // kind picks how the database file is spoiled. expectedRussian and expectedEngine are the
    // parts the first message must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedRussian");
    QTest::addColumn<QString>("expectedEngine");

    const QString openFailed = QStringLiteral("Не удалось открыть базу данных «BASE/tarlis.db»");
    const QString readFailed = QStringLiteral("Не удалось прочитать таблицу «CODEVDT» из базы данных «BASE/tarlis.db»");
    // A zero-length file opens as an empty database, so the failure shows up only when the table
    // is read.
    QTest::newRow("zero-length file") << "empty" << readFailed << "no such table: CODEVDT";
    QTest::newRow("random bytes") << "random" << openFailed << "file is not a database";
    QTest::newRow("truncated") << "truncated" << openFailed << "database disk image is malformed";
    QTest::newRow("wrong page in the middle") << "bad page" << readFailed << "malformed";
    QTest::newRow("no CODEVDT") << "no table" << readFailed << "no such table: CODEVDT";
    QTest::newRow("no NAME") << "no NAME" << readFailed << "no such column: NAME";
    QTest::newRow("no CODE") << "no CODE" << readFailed << "no such column: CODE";
    QTest::newRow("locked by a writer") << "locked" << openFailed << "database is locked";
    // Refused before anything opens it, so there are no engine's words
    QTest::newRow("a folder") << "folder" << QStringLiteral("Это папка, а не файл.") << QString();
    QTest::newRow("a FIFO") << "fifo" << QStringLiteral("Это именованный канал (FIFO), а не файл базы данных.")
                            << QString();
    // The link's target is its own name in the same folder, so following it never reaches a file.
    QTest::newRow("symbolic link loop") << "link loop" << openFailed << "unable to open database file";
    // A view can give rows without end; a virtual table is whatever its module makes of it
    QTest::newRow("endless recursive view") << "endless view" << readFailed << "представление (VIEW)";
    QTest::newRow("virtual table") << "virtual table" << readFailed << "виртуальная таблица";
}

void TestHostile::shouldReportBrokenDatabaseWithoutWriting()
{
    QFETCH(QString, kind);
    QFETCH(QString, expectedRussian);
    QFETCH(QString, expectedEngine);

    ProgramRun run;
    const QString base = run.folder() + QStringLiteral("/BASE");
    QVERIFY(QDir().mkpath(base));
    const QString file = run.databasePath();
    // Declared outside the branches so the locking process keeps its lock until the test function
    // returns, after the program has closed.
    std::unique_ptr<Locker> locker;
    if (kind == QLatin1String("empty")) {
        writeFile(file, QByteArray());
    } else if (kind == QLatin1String("random")) {
        writeFile(file, randomBytes(64 * 1024));
    } else if (kind == QLatin1String("truncated")) {
        // Cuts the file to its first half. The header still claims the full size.
        damagedDatabase(file, [](QByteArray &bytes) { bytes.truncate(bytes.size() / 2); });
    } else if (kind == QLatin1String("bad page")) {
        damagedDatabase(file, [](QByteArray &bytes) {
            const qsizetype pageSize = 4096;
            // Rounds down to a page boundary near the middle of the file, assuming 4096-byte
            // pages. For a 409600-byte file, that is 100 pages and an offset of 50 × 4096 =
            // 204800, and the page there is overwritten with 4096 random bytes.
            const qsizetype middle = (bytes.size() / pageSize / 2) * pageSize;
            bytes.replace(middle, pageSize, randomBytes(int(pageSize)));
        });
    } else if (kind == QLatin1String("no table")) {
        // Each of the next three kinds is a well-formed database whose schema lacks the table or
        // one of the two columns the program reads.
        fixture::execute(file, { QStringLiteral("CREATE TABLE other (id INTEGER, CODE TEXT, NAME TEXT)") });
    } else if (kind == QLatin1String("no NAME")) {
        fixture::execute(file, { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT)") });
    } else if (kind == QLatin1String("no CODE")) {
        fixture::execute(file, { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, NAME TEXT)") });
    } else if (kind == QLatin1String("locked")) {
        fixture::createClassifier(file, classifier(10));
        locker = std::make_unique<Locker>(file);
        QVERIFY(locker->locked());
    } else if (kind == QLatin1String("folder")) {
        // Makes a directory at the database path itself.
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (kind == QLatin1String("link loop")) {
        QVERIFY(QFile::link(QStringLiteral("tarlis.db"), file));
    } else if (kind == QLatin1String("endless view")) {
        // The recursive CTE has no stopping condition, so reading the view never runs out of rows.
        // The expected message names it as a view instead of waiting for it to end.
        fixture::execute(file,
                         { QStringLiteral("CREATE VIEW CODEVDT AS WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL "
                                          "SELECT i + 1 FROM r) SELECT i AS id, printf('%08d', i) AS CODE, "
                                          "printf('x %.200c', 'x') AS NAME FROM r") });
    } else if (kind == QLatin1String("virtual table")) {
        fixture::execute(file,
                         { QStringLiteral("CREATE VIRTUAL TABLE CODEVDT USING fts5(id, CODE, NAME)"),
                           QStringLiteral("INSERT INTO CODEVDT VALUES (1, '01', 'Растениеводство')") });
    }
    // Taken after setup, so the final comparison shows whether the program itself wrote anything
    // into the folder.
    const QString before = fixture::folderState(run.folder());

    // When the program starts on it, and errors found while reading on have surfaced
    QList<fixture::MessageBoxSeen> boxes = run.start();
    // Waits 300 ms more while answering boxes, to catch errors raised after start() returns while
    // rows are still being read.
    boxes += fixture::answerMessageBoxes([] { QTest::qWait(300); });

    // Then one clear message names the file and carries the engine's words
    QVERIFY2(!boxes.isEmpty(), "no message");
    // Only the first box is checked for the file name and engine text. Later boxes may follow it.
    QVERIFY2(boxes.first().text.contains(expectedRussian), qPrintable(describe(boxes)));
    QVERIFY2(boxes.first().text.contains(expectedEngine), qPrintable(describe(boxes)));
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);
    QVERIFY(FormMain->isVisible());

    // And the window still answers, and closes normally
    const QList<fixture::MessageBoxSeen> afterFind = find(QStringLiteral("01"));
    QVERIFY(FormMain->isVisible());
    // After a failed open, a search may raise at most one box of its own. The window must still be
    // up.
    QVERIFY2(afterFind.size() <= 1, qPrintable(describe(afterFind)));
    QCOMPARE(closeNormally(), 0);
    // The program closed through the event loop, and the folder is byte-for-byte what it was
    // before the run.
    QCOMPARE(fixture::folderState(run.folder()), before);
}

void TestHostile::shouldShowOddRowsAsTheyAre_data()
{
    // search is typed into the search line. expectedCode is the CODE of the row that must be
    // current afterwards.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("expectedCode");

    // The table is created with the untyped id column, so "x1" and "abc" stay text ids.
    QTest::newRow("ids holding text") << "text ids"
                                      << "бета"
                                      << "02";
    // Ids are how a match is found in the grid: with one id for all, the first row is it
    QTest::newRow("duplicate ids") << "duplicate ids"
                                   << "02"
                                   << "01";
    // The first row has no code and the second has no name.
    QTest::newRow("null code and name") << "nulls"
                                        << "03"
                                        << "03";
    QTest::newRow("100 KB name") << "long name"
                                 << "02"
                                 << "02";
    QTest::newRow("invalid UTF-8 in a name") << "invalid utf8"
                                             << "03"
                                             << "03";
    // The database is switched to WAL mode before the program opens it.
    QTest::newRow("write-ahead log") << "wal"
                                     << "бета"
                                     << "02";
    // The file and its BASE folder are made read-only for everyone.
    QTest::newRow("read-only folder") << "read-only"
                                      << "бета"
                                      << "02";
}

void TestHostile::shouldShowOddRowsAsTheyAre()
{
    QFETCH(QString, kind);
    QFETCH(QString, search);
    QFETCH(QString, expectedCode);

    ProgramRun run;
    const QString base = run.folder() + QStringLiteral("/BASE");
    QVERIFY(QDir().mkpath(base));
    const QString file = run.databasePath();
    // id has no declared type, so the values given are stored as they are, text or integer.
    const QString plain = QStringLiteral("CREATE TABLE CODEVDT (id, CODE TEXT, NAME TEXT)");
    QList<Entry> rows = { { 1, QStringLiteral("01"), QStringLiteral("Альфа") },
                          { 2, QStringLiteral("02"), QStringLiteral("Бета") },
                          { 3, QStringLiteral("03"), QStringLiteral("Гамма") } };
    if (kind == QLatin1String("text ids")) {
        rows = { { QStringLiteral("x1"), QStringLiteral("01"), QStringLiteral("Альфа") },
                 { QStringLiteral("abc"), QStringLiteral("02"), QStringLiteral("Бета") } };
        fixture::createClassifier(file, rows, plain);
    } else if (kind == QLatin1String("duplicate ids")) {
        rows = { { 7, QStringLiteral("01"), QStringLiteral("Альфа") },
                 { 7, QStringLiteral("02"), QStringLiteral("Бета") },
                 { 7, QStringLiteral("03"), QStringLiteral("Гамма") } };
        fixture::createClassifier(file, rows, plain);
    } else if (kind == QLatin1String("nulls")) {
        rows = { { 1, QVariant(), QStringLiteral("Без кода") },
                 { 2, QStringLiteral("02"), QVariant() },
                 { 3, QStringLiteral("03"), QStringLiteral("Гамма") } };
        fixture::createClassifier(file, rows);
    } else if (kind == QLatin1String("long name")) {
        // 51200 copies of a character two bytes long in UTF-8 give 102400 bytes, which is 100 KB.
        rows[1].name = QString(100 * 1024 / 2, QChar(0x0431));
        fixture::createClassifier(file, rows);
    } else if (kind == QLatin1String("invalid utf8")) {
        fixture::createClassifier(file, rows);
        // Overwrites row 1's name with a raw byte string cast to TEXT, so the stored text is not
        // what the program wrote itself.
        fixture::execute(file, { QStringLiteral("UPDATE CODEVDT SET NAME = CAST(X'D0FF41C3' AS TEXT) WHERE id = 1") });
    } else if (kind == QLatin1String("wal")) {
        fixture::createClassifier(file, rows);
        // folderState is taken after this, so the program must open a WAL database without leaving
        // its folder changed.
        fixture::execute(file, { QStringLiteral("PRAGMA journal_mode=WAL") });
    } else if (kind == QLatin1String("read-only")) {
        fixture::createClassifier(file, rows);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The owner keeps execute permission on BASE so the file can still be reached, but no one
        // can create files there.
        QFile::setPermissions(base,
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    const QString before = fixture::folderState(run.folder());

    // The start must raise no message at all.
    QCOMPARE(describe(run.start()), QString());
    // Every row reached the grid, so none was dropped for its odd content.
    QCOMPARE(FormMain->RxDBGridCode->gridModel()->rowCount(), rows.size());
    // Forces the visible rows to be painted now. Drawing the odd values is part of what is tested.
    FormMain->RxDBGridCode->viewport()->repaint();

    QCOMPARE(describe(find(search)), QString());
    // The match is read from the dataset's current row. With duplicate ids the first row is the
    // one found.
    QCOMPARE(Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString(), expectedCode);
    QCOMPARE(closeNormally(), 0);
    QCOMPARE(fixture::folderState(run.folder()), before);
    // Gives the owner write permission on BASE again, which the read-only row removed.
    QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestHostile::shouldAnswerAnySearchText_data()
{
    QTest::addColumn<QString>("text");
    // The searches run against classifier(50), whose codes are "00.01" to "00.50".
    QTest::addColumn<QString>("expected"); // a code, or the not-found message

    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('x')) << NotFound;
    QTest::newRow("10,000 Russian letters") << QString(10000, QChar(0x0416)) << NotFound;
    // Longer than the engine's LIKE patterns may be, and longer than any code or name
    QTest::newRow("25,000 Russian letters") << QString(25000, QChar(0x0416)) << NotFound;
    QTest::newRow("60,000 Latin letters") << QString(60000, QLatin1Char('x')) << NotFound;
    // The engine compares text only up to a NUL; the whole text is what is looked for
    QTest::newRow("a code, a NUL, more") << QStringLiteral("00.01") + QChar(0) + QStringLiteral("zzz") << NotFound;
    QTest::newRow("a NUL alone") << QString(QChar(0)) << NotFound;
    QTest::newRow("control characters") << QStringLiteral("\x01\x02\x1b\x7f") << NotFound;
    // These two rows show that the search text is used as a LIKE pattern. Its wildcards match the
    // first row, "00.01".
    QTest::newRow("percent matches anything") << QStringLiteral("%") << "00.01";
    QTest::newRow("underscore matches one character") << QStringLiteral("_") << "00.01";
    // The text must reach the query as data. The check at the end that "00.50" is still found
    // shows the table survived.
    QTest::newRow("quotes and semicolons") << QStringLiteral("'; DROP TABLE CODEVDT; --\"") << NotFound;
    QTest::newRow("emoji") << QStringLiteral("\U0001F600 выращивание") << NotFound;
    QTest::newRow("emoji then a match") << QStringLiteral("\U0001F600") << NotFound;
    QTest::newRow("backslash escapes nothing") << QStringLiteral("\\%") << NotFound;
}

void TestHostile::shouldAnswerAnySearchText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ProgramRun run;
    run.createDatabase(classifier(50));
    run.start();
    // Taken after start(), so only the effects of the searches are compared.
    const QString before = fixture::folderState(run.folder());

    const QList<fixture::MessageBoxSeen> boxes = find(text);
    // A not-found reply must be exactly one box with that text, shown as Information, not as an
    // error.
    if (expected == NotFound) {
        QCOMPARE(describe(boxes), NotFound);
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
    } else {
        QCOMPARE(describe(boxes), QString());
        QCOMPARE(Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString(), expected);
    }
    // The classifier is still all there
    QCOMPARE(describe(find(QStringLiteral("00.50"))), QString());
    // No search may have written to the folder.
    QCOMPARE(fixture::folderState(run.folder()), before);
}

void TestHostile::shouldSayWhenSearchTextIsTooLongForTheEngine()
{
    // Given a name of 52,000 bytes, longer than the engine's LIKE patterns may be
    ProgramRun run;
    // rows[5] is the row with id 6. 26000 two-byte characters make its name 52000 bytes.
    QList<Entry> rows = classifier(20);
    rows[5].name = QString(26000, QChar(0x0436));
    run.createDatabase(rows);
    run.start();

    // A text of 51,000 bytes could match it, but the engine cannot compare it: the program says so
    const QList<fixture::MessageBoxSeen> boxes = find(QString(25500, QChar(0x0436)));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("Текст поиска слишком длинный")), qPrintable(describe(boxes)));
    // findState() must be back at 0 after the refused search.
    QCOMPARE(FormMain->findState(), 0);
    // And a text longer than that name finds nothing, as any text that nothing can hold
    QCOMPARE(describe(find(QString(26500, QChar(0x0436)))), NotFound);
}

void TestHostile::shouldAnswerInvalidUtf8FromTheClipboard()
{
    ProgramRun run;
    run.createDatabase(classifier(20));
    run.start();

    // Each byte string is pasted as UTF-8 plain text, whatever it decodes to.
    for (const QByteArray &bytes : { QByteArray("\xD0"), QByteArray("\xFF\xFE\xD0\x96"), QByteArray("\x96\xD0\x96\xD0"),
                                     QByteArray("00.1\xC3\x28") }) {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
        const QList<fixture::MessageBoxSeen> boxes = pasteAndFind(data);
        // Any reply must be informational. No box may be Critical or a warning.
        for (const fixture::MessageBoxSeen &box : boxes)
            QCOMPARE(box.icon, QMessageBox::Information);
    }
    QVERIFY(FormMain->isVisible());
}

void TestHostile::shouldReportFileChangedUnderTheProgram_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expectedEngine");
    // change picks what happens to the file under the running program. expectedEngine is the
    // engine text the report must carry.
    QTest::newRow("deleted") << "delete"
                             << "unable to open database file";
    QTest::newRow("replaced by garbage") << "garbage"
                                         << "file is not a database";
}

void TestHostile::shouldReportFileChangedUnderTheProgram()
{
    QFETCH(QString, change);
    QFETCH(QString, expectedEngine);

    ProgramRun run;
    run.createDatabase(classifier(20));
    run.start();
    // A first search succeeds, so the program has already read the file before it changes.
    QCOMPARE(describe(find(QStringLiteral("00.1"))), QString());

    const QString file = run.databasePath();
    // Written in the same folder so that rename() can move it over the database in one step.
    const QString replacement = run.folder() + QStringLiteral("/BASE/new.db");
    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(file));
    } else {
        writeFile(replacement, randomBytes(8192));
        // rename() replaces the old file at that path. The program's next read finds a different
        // file with random contents.
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(file).constData()) == 0);
    }

    // A new search reads the file again: the program says what happened
    const QList<fixture::MessageBoxSeen> boxes = find(QStringLiteral("00.2"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(QStringLiteral("удалён или заменён другим")), qPrintable(boxes.first().text));
    QVERIFY2(boxes.first().text.contains(QStringLiteral("«BASE/tarlis.db»")), qPrintable(boxes.first().text));
    QVERIFY2(boxes.first().text.contains(expectedEngine), qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().icon, QMessageBox::Critical);

    // The grid still browses what it had, and the program closes normally
    Data1->ZTableCODEVDT->Last();
    QCOMPARE(Data1->ZTableCODEVDT->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("00.20"));
    QCOMPARE(closeNormally(), 0);
}

void TestHostile::shouldReadOnlyTheMainFileBesideALog_data()
{
    // emptyMainFile picks the file placed beside the old log. message is empty when no box is
    // expected.
    QTest::addColumn<bool>("emptyMainFile");
    QTest::addColumn<QString>("message");

    QTest::newRow("a rollback file with an earlier database's log") << false << QString();
    QTest::newRow("an empty file with a log") << true << QStringLiteral("no such table: CODEVDT");
}

void TestHostile::shouldReadOnlyTheMainFileBesideALog()
{
    QFETCH(bool, emptyMainFile);
    QFETCH(QString, message);

    // Given the -wal and -shm of a WAL database killed before its log was folded in, beside a
    // file that was since replaced whole: by a rollback-mode database, or by an empty file as
    // while a backup is restored
    ProgramRun run;
    QVERIFY(QDir().mkpath(run.folder() + QStringLiteral("/BASE")));
    const QString file = run.databasePath();
    // The script reads the path from sys.argv[1]. Automatic checkpoints are turned off, so the
    // committed row stays only in the -wal file. Copies of -wal and -shm are saved aside, and
    // os._exit(0) ends Python without closing the connection, so no checkpoint or clean-up runs at
    // exit.
    fixture::runWriter(
        file,
        QStringLiteral("import sqlite3, sys, shutil, os\n"
                       "c = sqlite3.connect(sys.argv[1])\n"
                       "c.execute('PRAGMA journal_mode=WAL')\n"
                       "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                       "c.execute('CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)')\n"
                       "c.execute(\"INSERT INTO CODEVDT VALUES (1, '01', 'WALONLY')\")\n"
                       "c.commit()\n"
                       "for suffix in ('-wal', '-shm'):\n"
                       "    shutil.copyfile(sys.argv[1] + suffix, sys.argv[1] + '.saved' + suffix)\n"
                       "os._exit(0)\n"));
    // Removes the WAL database and anything it left behind, so the new main file is unrelated to
    // the saved log.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(file + QLatin1String(suffix));
    // An empty file stands in for a database being restored. Otherwise a rollback-mode classifier
    // with one row is created.
    if (emptyMainFile)
        writeFile(file, QByteArray());
    else
        fixture::createClassifier(file, { { 1, QStringLiteral("01"), QStringLiteral("MAIN Растениеводство") } });
    // Puts the saved log and its index back beside the new main file, under the names the engine
    // looks for.
    for (const char *suffix : { "-wal", "-shm" })
        QVERIFY(QFile::rename(file + QStringLiteral(".saved") + QLatin1String(suffix), file + QLatin1String(suffix)));
    // Taken with the log files in place, so the final check shows they were neither folded in nor
    // deleted.
    const QString before = fixture::folderState(run.folder());

    // When the program reads it
    QList<fixture::MessageBoxSeen> boxes = run.start();
    // As in shouldReportBrokenDatabaseWithoutWriting, errors raised while reading on are caught
    // during the extra wait.
    boxes += fixture::answerMessageBoxes([] { QTest::qWait(300); });

    // Then it shows what the main file holds, and no row of the log; and the log and its index
    // are left as they were
    if (message.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(describe(boxes)));
        // Only the main file's row shows. The log's WALONLY row must not appear.
        QCOMPARE(ProgramRun::gridText(), QStringLiteral("01|MAIN Растениеводство"));
    } else {
        QVERIFY2(!boxes.isEmpty() && boxes.first().text.contains(message), qPrintable(describe(boxes)));
        // With the empty main file, the engine reports the missing table and the grid stays empty.
        QCOMPARE(ProgramRun::gridText(), QString());
    }
    QCOMPARE(closeNormally(), 0);
    QCOMPARE(fixture::folderState(run.folder()), before);
}

// QTEST_MAIN builds a full QApplication, which the windows, clipboard and key events need.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
