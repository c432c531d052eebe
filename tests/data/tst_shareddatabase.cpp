// A classifier database that other programs use too: written while the program reads it, left
// behind by a writer that was killed, changed in place or replaced. The program writes nothing
// beside the file, keeps no writer waiting between its own pieces of work, and never shows what
// the file no longer holds.

#include "common/fixture.h"
#include "data/dt1.h"
#include "data/findstep.h"
#include "db/engineactivity.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

#include <functional>
#include <memory>
#include <utility>

using fixture::Entry;

namespace {

QList<Entry> classifier(int rows)
{
    QList<Entry> entries;
    for (int i = 1; i <= rows; ++i)
        entries.append(
            { i, QStringLiteral("%1.%2").arg(i / 100, 2, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0')),
              QStringLiteral("Выращивание культур, вид %1").arg(i) });
    return entries;
}

// The browse table as "code|name" of its first, 50th and last rows and its row count.
QString sample(TData1 &data)
{
    TZTable *table = data.ZTableCODEVDT;
    table->fetchAll();
    QStringList rows;
    for (const int row : { 0, 49, table->RecordCount() - 1 }) {
        rows << table->value(row, data.ZTableCODEVDTCODE).toString() + QLatin1Char('|')
                + table->value(row, data.ZTableCODEVDTNAME).toString();
    }
    return QStringLiteral("%1 rows: %2").arg(table->RecordCount()).arg(rows.join(QStringLiteral("; ")));
}

// The code and name of the browse table's current row.
QString current(TData1 &data)
{
    return data.ZTableCODEVDTCODE->asString() + QLatin1Char('|') + data.ZTableCODEVDTNAME->asString();
}

// Python scripts for the writer; each gets the database path as sys.argv[1].
const QString Connect = QStringLiteral("c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)\n");
const QString KilledInWal = Connect
    + QStringLiteral("c.execute('PRAGMA journal_mode=WAL')\n"
                     "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                     "c.execute(\"UPDATE CODEVDT SET NAME = 'Из журнала' WHERE id = 50\")\n"
                     "os._exit(0)\n");
const QString KilledMidTransaction = Connect
    + QStringLiteral("c.execute('PRAGMA cache_size=1')\n"
                     "c.execute('BEGIN')\n"
                     "c.execute(\"UPDATE CODEVDT SET NAME = 'Недописанное'\")\n"
                     "os._exit(0)\n");
// A writer that must get through at once: no lock of the program's may stand in its way.
const QString UpdateAtOnce = Connect
    + QStringLiteral("c.execute('BEGIN IMMEDIATE')\n"
                     "c.execute(\"UPDATE CODEVDT SET NAME = 'Quokkafarming' WHERE CODE = '00.50'\")\n"
                     "c.execute('COMMIT')\n"
                     "print('committed')\n");

// Stands in for the long-work window: the first time a piece of work reports, it runs `onFirst`.
class FirstReport : public LongWorkObserver
{
public:
    explicit FirstReport(std::function<void()> onFirst)
        : m_onFirst(std::move(onFirst))
    {
        EngineActivity::instance().setLongWorkObserver(this);
    }
    ~FirstReport() override { EngineActivity::instance().setLongWorkObserver(nullptr); }
    FirstReport(const FirstReport &) = delete;
    FirstReport &operator=(const FirstReport &) = delete;

    bool progress(const QString &, bool, qint64) override
    {
        if (auto onFirst = std::exchange(m_onFirst, nullptr))
            onFirst();
        return false;
    }
    void finished() override {}
    [[nodiscard]] bool reported() const { return !m_onFirst; }

private:
    std::function<void()> m_onFirst;
};

} // namespace

class TestSharedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldReadCommittedRowsWithoutWritingBesideTheFile_data();
    void shouldReadCommittedRowsWithoutWritingBesideTheFile();
    void shouldLetAWriterCommitBetweenSearches_data();
    void shouldLetAWriterCommitBetweenSearches();
    void shouldReadAgainWhatAnotherProgramChanged_data();
    void shouldReadAgainWhatAnotherProgramChanged();
    void shouldReportAFileThatIsGone();
    void shouldKeepWhatIsShownWhenTheDatabaseCannotBeReadAgain();
    void shouldKeepWhatIsShownWhenTheNewStateCannotShowTheTable_data();
    void shouldKeepWhatIsShownWhenTheNewStateCannotShowTheTable();
    void shouldReadFromACopyWhenAWriterIsKilledWhileShown();
    void shouldReadABurstOfChangesOnce();
    void shouldShowASingleChangeOnceTheNextLookFindsTheFileQuiet_data();
    void shouldShowASingleChangeOnceTheNextLookFindsTheFileQuiet();
    void shouldLetAWriterCommitWhileRowsAreRead();
    void shouldLetAWriterCommitWhileAWindowWaitsForTheUser();
    void shouldKeepTheCurrentRowWhenTheFileChangesWhileRowsAreRead();
    void shouldStopReadingACopyOnceTheFileHasChanged();
    void shouldLetAWriterCommitWhileAReadingAgainFindsTheCurrentRow_data();
    void shouldLetAWriterCommitWhileAReadingAgainFindsTheCurrentRow();

private:
    [[nodiscard]] QString base() const { return m_dir->filePath(QStringLiteral("BASE")); }
    [[nodiscard]] QString database() const { return base() + QStringLiteral("/tarlis.db"); }
    void open();
    // Rows 3001 to `last` after the fixture's, with longer names, for reading in many slices.
    void addRowsUpTo(int last);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TData1> m_data;
};

void TestSharedDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(base()));
    fixture::createClassifier(database(), classifier(3000));
}

void TestSharedDatabase::cleanup()
{
    m_data.reset();
    m_dir.reset();
}

void TestSharedDatabase::open()
{
    m_data = std::make_unique<TData1>();
    m_data->ZConnectionDict->setDatabase(database());
    m_data->ZConnectionDict->Connect();
    m_data->ZTableCODEVDT->Open();
}

void TestSharedDatabase::shouldReadCommittedRowsWithoutWritingBesideTheFile_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("row50");

    const QString asMade = QStringLiteral("00.50|Выращивание культур, вид 50");
    QTest::newRow("rollback journal") << "rollback" << asMade;
    QTest::newRow("write-ahead log, checkpointed") << "wal" << asMade;
    QTest::newRow("write-ahead log left by a killed writer") << "wal killed"
                                                             << "00.50|Из журнала";
    QTest::newRow("write-ahead log left without its index") << "wal killed, no index"
                                                            << "00.50|Из журнала";
    // The journal of an interrupted write holds the rows as they were committed
    QTest::newRow("journal of a killed writer") << "journal killed" << asMade;
}

void TestSharedDatabase::shouldReadCommittedRowsWithoutWritingBesideTheFile()
{
    QFETCH(QString, state);
    QFETCH(QString, row50);

    if (state == QLatin1String("wal"))
        fixture::execute(database(), { QStringLiteral("PRAGMA journal_mode=WAL") });
    if (state.startsWith(QLatin1String("wal killed")))
        fixture::runWriter(database(), KilledInWal);
    if (state == QLatin1String("wal killed, no index"))
        QVERIFY(QFile::remove(database() + QStringLiteral("-shm")));
    if (state == QLatin1String("journal killed")) {
        fixture::runWriter(database(), KilledMidTransaction);
        QVERIFY(QFile::exists(database() + QStringLiteral("-journal")));
    }
    const QString before = fixture::folderState(base());

    // When the program reads every row, searches and steps, and lets go of the file
    open();
    QCOMPARE(sample(*m_data),
             QStringLiteral("3000 rows: 00.01|Выращивание культур, вид 1; %1; 30.00|Выращивание культур, вид 3000")
                 .arg(row50));
    qint16 findState = 0;
    QVERIFY(findStep(*m_data, QByteArrayLiteral("00.5"), findState));
    QCOMPARE(current(*m_data), row50);
    QVERIFY(findStep(*m_data, QByteArrayLiteral("00.5"), findState));
    QCOMPARE(m_data->ZTableCODEVDTCODE->asString(), QStringLiteral("00.51"));
    QCOMPARE(fixture::folderState(base()), before);
    m_data->ZConnectionDict->Disconnect();

    // Then not a byte in BASE was created or changed
    QCOMPARE(fixture::folderState(base()), before);
}

void TestSharedDatabase::shouldLetAWriterCommitBetweenSearches_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("rollback journal") << "DELETE";
    QTest::newRow("write-ahead log") << "WAL";
}

void TestSharedDatabase::shouldLetAWriterCommitBetweenSearches()
{
    QFETCH(QString, journalMode);
    fixture::execute(database(), { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode) });

    // Given a search with many matches stepped into, every row read
    open();
    m_data->ZTableCODEVDT->fetchAll();
    qint16 findState = 0;
    QVERIFY(findStep(*m_data, QByteArrayLiteral("вид"), findState));
    QVERIFY(findStep(*m_data, QByteArrayLiteral("вид"), findState));

    // Then a writer that will not wait commits at once
    QCOMPARE(fixture::runWriter(database(), UpdateAtOnce), QStringLiteral("committed"));

    // And a new search shows the entry as it now is, writing nothing
    const QString written = fixture::folderState(base());
    findState = 0;
    QVERIFY(findStep(*m_data, QByteArrayLiteral("Quokka"), findState));
    QCOMPARE(current(*m_data), QStringLiteral("00.50|Quokkafarming"));
    QCOMPARE(fixture::folderState(base()), written);
}

void TestSharedDatabase::shouldReadAgainWhatAnotherProgramChanged_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("change");

    const QString update =
        QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = 'Quokkafarming' WHERE CODE = '00.50'\")\n");
    const QString deleteAndVacuum = update
        + QStringLiteral("c.execute('DELETE FROM CODEVDT WHERE id % 3 = 0')\n"
                         "c.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"
                         "c.execute('VACUUM')\n");
    const QString replace =
        QStringLiteral("n = sqlite3.connect(sys.argv[1] + '.new', isolation_level=None)\n"
                       "n.execute('CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)')\n"
                       "n.execute(\"INSERT INTO CODEVDT VALUES (50, '00.50', 'Quokkafarming')\")\n"
                       "n.close()\n"
                       "os.rename(sys.argv[1] + '.new', sys.argv[1])\n");
    QTest::newRow("rollback journal, a name changed in place") << "DELETE" << Connect + update;
    QTest::newRow("rollback journal, rows deleted, vacuumed") << "DELETE" << Connect + deleteAndVacuum;
    QTest::newRow("write-ahead log, a name changed in place") << "WAL" << Connect + update;
    QTest::newRow("write-ahead log, rows deleted, checkpointed, vacuumed") << "WAL" << Connect + deleteAndVacuum;
    QTest::newRow("replaced by another database") << "DELETE" << replace;
}

void TestSharedDatabase::shouldReadAgainWhatAnotherProgramChanged()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, change);
    fixture::execute(database(), { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode) });
    open();
    m_data->ZTableCODEVDT->fetchAll();
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 50));
    qint16 findState = 0;
    QVERIFY(findStep(*m_data, QByteArrayLiteral("00.0"), findState));
    QCOMPARE(findState, qint16(1));

    // When another program changes the database
    fixture::runWriter(database(), change);
    const QString written = fixture::folderState(base());

    // Then the next search reads it again, starts anew, and shows the entry as the file holds it,
    // without writing anything itself
    QVERIFY(findStep(*m_data, QByteArrayLiteral("Quokka"), findState));
    QCOMPARE(current(*m_data), QStringLiteral("00.50|Quokkafarming"));
    QCOMPARE(m_data->ZTableCODEVDT->FieldByName(QStringLiteral("id"))->value().toInt(), 50);
    m_data->ZConnectionDict->Disconnect();
    QCOMPARE(fixture::folderState(base()), written);
}

void TestSharedDatabase::shouldReportAFileThatIsGone()
{
    open();
    m_data->ZTableCODEVDT->fetchAll();
    QVERIFY(QFile::remove(database()));

    // The module does not read it again on its own; a search says what happened
    QVERIFY(!m_data->refreshIfChanged(false));
    qint16 findState = 0;
    try {
        findStep(*m_data, QByteArrayLiteral("00.5"), findState);
        QFAIL("no error");
    } catch (const EZDatabaseError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("удалён или заменён другим")), qPrintable(error.message()));
    }
    // What was read is still there
    QCOMPARE(m_data->ZTableCODEVDT->RecordCount(), 3000);
}

void TestSharedDatabase::shouldKeepWhatIsShownWhenTheDatabaseCannotBeReadAgain()
{
    // Given the rows shown, the current one chosen
    open();
    m_data->ZTableCODEVDT->fetchAll();
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 1234));
    const QString shown = sample(*m_data);
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 1234));

    // When another program switches the file to WAL, which is read from a copy, and the copy
    // cannot be written (here: the process may write no file over 4 KiB)
    fixture::runWriter(database(),
                       Connect
                           + QStringLiteral("c.execute('PRAGMA journal_mode=WAL')\n"
                                            "c.execute(\"UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1\")\n"));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small { 4096, limit.rlim_max };
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString failure = QStringLiteral("no error");
    try {
        failure += m_data->refreshIfChanged() ? QStringLiteral(", read again") : QStringLiteral(", no change seen");
    } catch (const EZDatabaseError &error) {
        failure = error.message();
    }
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);

    // Then the user is told why in Russian, and what was shown stays: rows, current row, watch
    QVERIFY2(failure.contains(QStringLiteral("файл больше, чем разрешено этой программе (ulimit -f)")),
             qPrintable(failure));
    QVERIFY(m_data->ZConnectionDict->Connected());
    QCOMPARE(current(*m_data), QStringLiteral("12.34|Выращивание культур, вид 1234"));
    QCOMPARE(sample(*m_data), shown);

    // And once a copy can be made again, the program reads the file anew
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Новое"), 10000);
    QVERIFY(m_data->ZConnectionDict->readsCopy());
    QCOMPARE(current(*m_data), QStringLiteral("12.34|Выращивание культур, вид 1234"));
}

void TestSharedDatabase::shouldKeepWhatIsShownWhenTheNewStateCannotShowTheTable_data()
{
    QTest::addColumn<QString>("breaking");
    QTest::addColumn<QString>("mending");
    QTest::addColumn<QString>("told");
    QTest::newRow("a column renamed") << QStringLiteral("ALTER TABLE CODEVDT RENAME COLUMN NAME TO TITLE")
                                      << QStringLiteral("ALTER TABLE CODEVDT RENAME COLUMN TITLE TO NAME")
                                      << QStringLiteral("NAME");
    QTest::newRow("the table renamed") << QStringLiteral("ALTER TABLE CODEVDT RENAME TO OTHER")
                                       << QStringLiteral("ALTER TABLE OTHER RENAME TO CODEVDT")
                                       << QStringLiteral("CODEVDT");
}

void TestSharedDatabase::shouldKeepWhatIsShownWhenTheNewStateCannotShowTheTable()
{
    QFETCH(QString, breaking);
    QFETCH(QString, mending);
    QFETCH(QString, told);
    // Given the rows shown, the current one chosen
    open();
    const QString shown = sample(*m_data);
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 1234));

    // When another program changes the file so that the table can no longer be shown
    fixture::runWriter(database(), Connect + QStringLiteral("c.execute('%1')\n").arg(breaking));
    QString failure = QStringLiteral("no error");
    try {
        failure += m_data->refreshIfChanged() ? QStringLiteral(", read again") : QStringLiteral(", no change seen");
    } catch (const EZDatabaseError &error) {
        failure = error.message();
    }

    // Then the user is told, and what was shown stays: rows, current row, the file still open
    QVERIFY2(failure.contains(told), qPrintable(failure));
    QVERIFY(m_data->ZTableCODEVDT->Active());
    QCOMPARE(current(*m_data), QStringLiteral("12.34|Выращивание культур, вид 1234"));
    QCOMPARE(sample(*m_data), shown);
    QVERIFY(m_data->ZConnectionDict->Connected());

    // And once the table is back, the program reads the file anew
    fixture::runWriter(database(),
                       Connect
                           + QStringLiteral("c.execute('%1')\n"
                                            "c.execute(\"UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1\")\n")
                                 .arg(mending));
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Новое"), 10000);
    QCOMPARE(current(*m_data), QStringLiteral("12.34|Выращивание культур, вид 1234"));
}

void TestSharedDatabase::shouldReadFromACopyWhenAWriterIsKilledWhileShown()
{
    open();
    const QString before = fixture::folderState(base());
    const QString shown = sample(*m_data);

    // A writer is killed mid-transaction while the program shows the file
    fixture::runWriter(database(), KilledMidTransaction);
    QVERIFY(QFile::exists(database() + QStringLiteral("-journal")));
    const QString withJournal = fixture::folderState(base());

    // The next look notices it, and the file is read from a copy: searches work
    QVERIFY(m_data->refreshIfChanged());
    QVERIFY(m_data->ZConnectionDict->readsCopy());
    QCOMPARE(sample(*m_data), shown);
    qint16 findState = 0;
    QVERIFY(findStep(*m_data, QByteArrayLiteral("00.5"), findState));
    QCOMPARE(current(*m_data), QStringLiteral("00.50|Выращивание культур, вид 50"));
    QCOMPARE(fixture::folderState(base()), withJournal);
    QVERIFY(before != withJournal);
}

void TestSharedDatabase::shouldReadABurstOfChangesOnce()
{
    open();
    m_data->ZTableCODEVDT->fetchAll();
    QSignalSpy reloads(m_data.get(), &TData1::reloaded);

    // Another program commits every tenth of a second for three seconds
    QProcess writer;
    writer.start(
        QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
          QStringLiteral("import sqlite3, sys, time\n") + Connect
              + QStringLiteral("for i in range(30):\n"
                               "    c.execute('BEGIN IMMEDIATE')\n"
                               "    c.execute(\"UPDATE CODEVDT SET NAME = 'Правка ' || ? WHERE id = 1\", (str(i),))\n"
                               "    c.execute('COMMIT')\n"
                               "    time.sleep(0.1)\n"),
          database() });
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 30000);
    QCOMPARE(writer.exitCode(), 0);
    const int duringBurst = reloads.count();

    // The burst is read once it is over, not once a second while it lasts
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Правка 29"), 10000);
    QVERIFY2(duringBurst <= 1, qPrintable(QString::number(duringBurst)));
    QVERIFY2(reloads.count() <= duringBurst + 1, qPrintable(QString::number(reloads.count())));
}

void TestSharedDatabase::shouldShowASingleChangeOnceTheNextLookFindsTheFileQuiet_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("change");

    QTest::newRow("write-ahead log, read from a copy, one commit")
        << "WAL" << Connect + QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1\")\n");
    QTest::newRow("replaced by another database")
        << "DELETE"
        << QStringLiteral("n = sqlite3.connect(sys.argv[1] + '.new', isolation_level=None)\n"
                          "n.execute('CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)')\n"
                          "n.execute(\"INSERT INTO CODEVDT VALUES (1, '00.01', 'Новое')\")\n"
                          "n.close()\n"
                          "os.rename(sys.argv[1] + '.new', sys.argv[1])\n");
}

void TestSharedDatabase::shouldShowASingleChangeOnceTheNextLookFindsTheFileQuiet()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, change);
    fixture::execute(database(), { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode) });
    open();
    m_data->ZTableCODEVDT->fetchAll();

    // When another program changes the file once
    fixture::runWriter(database(), change);

    // Then the next look of the watch sees the change and the one after finds the file quiet:
    // the change shows after two looks a second apart and the reading, well before the five
    // seconds that a burst of changes may be waited for
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Новое"), 3000);
}

void TestSharedDatabase::addRowsUpTo(int last)
{
    fixture::execute(database(),
                     { QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 3001 UNION ALL SELECT i + 1 FROM n "
                                      "WHERE i < %1) INSERT INTO CODEVDT SELECT i, printf('%06d', i), "
                                      "printf('Строка %d, наименование подлиннее для чтения по частям', i) FROM n")
                           .arg(last) });
}

void TestSharedDatabase::shouldLetAWriterCommitWhileAWindowWaitsForTheUser()
{
    // Given a table large enough to be read in many slices
    addRowsUpTo(300000);
    open();
    QVERIFY(m_data->ZTableCODEVDT->loading());

    // When a window waits for the user (About, a message) while the rows are read, and a writer
    // that waits for nothing commits again and again meanwhile, each commit a change to be read
    QStringList results;
    QEventLoop window;
    QTimer writerTurns;
    QObject::connect(&writerTurns, &QTimer::timeout, [&] {
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     { QStringLiteral("-c"),
                       QStringLiteral("import sqlite3, sys\n"
                                      "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)\n"
                                      "c.execute('BEGIN IMMEDIATE')\n"
                                      "c.execute(\"UPDATE CODEVDT SET NAME = 'Запись %1' WHERE id = 1\")\n"
                                      "c.execute('COMMIT')\n"
                                      "print('committed', flush=True)\n")
                           .arg(results.size()),
                       database() });
        writer.waitForFinished(30000);
        results.append(QString::fromUtf8(writer.readAllStandardOutput()).trimmed()
                       + QString::fromUtf8(writer.readAllStandardError()).trimmed());
        if (results.size() == 8) {
            writerTurns.stop();
            window.quit();
        }
    });
    writerTurns.start(150);
    window.exec();

    // Then every commit got through, and the table is read again once the window is gone
    QCOMPARE(results, QStringList(8, QStringLiteral("committed")));
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Запись 7"), 30000);
}

void TestSharedDatabase::shouldKeepTheCurrentRowWhenTheFileChangesWhileRowsAreRead()
{
    // Given a large table whose row ids are all known while its rows still arrive, and a row far
    // beyond those read made current
    addRowsUpTo(300000);
    open();
    QTRY_VERIFY_WITH_TIMEOUT(m_data->ZTableCODEVDT->recordCountKnown(), 30000);
    QVERIFY(m_data->ZTableCODEVDT->loading());
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 250000));
    QSignalSpy changed(m_data->ZTableCODEVDT, &TDataSet::sourceChanged);

    // When another program commits before the reading is done
    fixture::runWriter(database(),
                       Connect + QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = 'Позже' WHERE id = 1\")\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() || !m_data->ZTableCODEVDT->loading(), 30000);

    // Then the reading stops with the rows and the current row as they were, and once the table
    // has been read again the same entry is current
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_data->ZTableCODEVDT->RecordCount(), 300000);
    QCOMPARE(m_data->ZTableCODEVDTid->value().toInt(), 250000);
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Позже"), 30000);
    QCOMPARE(m_data->ZTableCODEVDTid->value().toInt(), 250000);
}

void TestSharedDatabase::shouldLetAWriterCommitWhileRowsAreRead()
{
    // Given a table large enough to be read in many slices
    addRowsUpTo(300000);
    open();
    QVERIFY(m_data->ZTableCODEVDT->loading());

    // When a writer that waits no longer than a slice commits while the rows are read
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0.2)\n"
                                  "c.execute('BEGIN IMMEDIATE')\n"
                                  "c.execute(\"UPDATE CODEVDT SET NAME = 'Записано во время чтения' WHERE id = 1\")\n"
                                  "c.execute('COMMIT')\n"
                                  "print('committed', flush=True)\n"),
                   database() });
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 30000);

    // Then it got through, and the rows are read again from the new state, never mixed
    QCOMPARE(QString::fromUtf8(writer.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()).trimmed(), QStringLiteral("committed"));
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Записано во время чтения"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_data->ZTableCODEVDT->loading(), 60000);
    QCOMPARE(m_data->ZTableCODEVDT->RecordCount(), 300000);
}

void TestSharedDatabase::shouldStopReadingACopyOnceTheFileHasChanged()
{
    // Given a large WAL table, read from a private copy, whose rows still arrive
    addRowsUpTo(300000);
    fixture::execute(database(), { QStringLiteral("PRAGMA journal_mode=WAL") });
    open();
    QVERIFY(m_data->ZTableCODEVDT->loading());
    QSignalSpy reloaded(m_data.get(), &TData1::reloaded);

    // When another program commits to the file
    fixture::runWriter(database(),
                       Connect + QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = 'Позже' WHERE id = 1\")\n"));

    // Then the copy's rows stop coming at once, rather than all be read to be read again, and
    // what was read stays shown until the new state is
    QTRY_VERIFY_WITH_TIMEOUT(!m_data->ZTableCODEVDT->loading(), 30000);
    QVERIFY(reloaded.isEmpty());
    QVERIFY(m_data->ZTableCODEVDT->fetchedCount() < 300000);
    QCOMPARE(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
             QStringLiteral("Выращивание культур, вид 1"));

    // And once the burst of changes is over the new state is read, every row of it
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Позже"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_data->ZTableCODEVDT->fetchedAll(), 60000);
    QCOMPARE(m_data->ZTableCODEVDT->RecordCount(), 300000);
}

void TestSharedDatabase::shouldLetAWriterCommitWhileAReadingAgainFindsTheCurrentRow_data()
{
    QTest::addColumn<bool>("bySearch");
    QTest::newRow("read again for a search") << true;
    QTest::newRow("read again by the watch") << false;
}

void TestSharedDatabase::shouldLetAWriterCommitWhileAReadingAgainFindsTheCurrentRow()
{
    QFETCH(bool, bySearch);

    // Given a table of a million rows, every row read, and a row near its end made current
    addRowsUpTo(1000000);
    open();
    m_data->ZTableCODEVDT->fetchAll();
    QVERIFY(m_data->ZTableCODEVDT->Locate(QStringLiteral("id"), 900000));

    // And a change to read again, and another program that has its next change ready, to commit
    // while the reading again finds the current row among the million (waiting a tenth of a
    // second at most)
    fixture::runWriter(database(),
                       Connect + QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = 'Раньше' WHERE id = 2\")\n"));
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0.1)\n"
                                  "c.execute('BEGIN IMMEDIATE')\n"
                                  "c.execute(\"UPDATE CODEVDT SET NAME = 'Во время чтения' WHERE id = 1\")\n"
                                  "print('ready', flush=True)\n"
                                  "sys.stdin.readline()\n"
                                  "c.execute('COMMIT')\n"
                                  "print('committed', flush=True)\n"),
                   database() });
    QVERIFY(writer.waitForReadyRead(30000));
    QCOMPARE(writer.readLine().trimmed(), QByteArrayLiteral("ready"));
    const FirstReport commitThen([&writer] {
        writer.write("commit\n");
        writer.waitForBytesWritten(5000);
    });

    // When the file is read again
    if (bySearch)
        QVERIFY(m_data->refreshIfChanged());
    QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 60000);

    // Then the commit got through, and the new state is shown with the same entry current
    QVERIFY(commitThen.reported());
    QCOMPARE(QString::fromUtf8(writer.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(writer.readAllStandardOutput()).trimmed(), QStringLiteral("committed"));
    QTRY_COMPARE_WITH_TIMEOUT(m_data->ZTableCODEVDT->value(0, m_data->ZTableCODEVDTNAME).toString(),
                              QStringLiteral("Во время чтения"), 30000);
    QCOMPARE(m_data->ZTableCODEVDT->value(1, m_data->ZTableCODEVDTNAME).toString(), QStringLiteral("Раньше"));
    QCOMPARE(m_data->ZTableCODEVDTid->value().toInt(), 900000);
}

QTEST_GUILESS_MAIN(TestSharedDatabase)
#include "tst_shareddatabase.moc"
