// The private copy of a database that can only be read by writing beside it: where it goes, that
// copies a killed program left are removed and those of running programs kept, and what the user
// is told when it cannot be written.

#include "common/fixture.h"
#include "core/apperror.h"
#include "db/privatecopy.h"
#include "db/zconnection.h"
#include "db/zerror.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>

namespace {

// Sets TMPDIR for the life of the object.
class TemporaryFolderSetting
{
public:
    explicit TemporaryFolderSetting(const QByteArray &value)
        : m_had(qEnvironmentVariableIsSet("TMPDIR"))
        , m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", value);
    }
    ~TemporaryFolderSetting()
    {
        if (m_had)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_had;
    QByteArray m_previous;
};

QString walDatabase(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("wal.db"));
    fixture::execute(path,
                     { QStringLiteral("PRAGMA journal_mode=WAL"),
                       QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)"),
                       QStringLiteral("INSERT INTO CODEVDT VALUES (1, '01', 'Растениеводство')") });
    return path;
}

// Another program that makes a copy folder of this program's naming and holds its lock until it
// is killed.
QProcess *holder(const QString &folder)
{
    auto *process = new QProcess;
    process->start(QStringLiteral("/usr/bin/python3"),
                   { QStringLiteral("-c"),
                     QStringLiteral("import fcntl, os, sys, time\n"
                                    "os.makedirs(sys.argv[1])\n"
                                    "f = open(os.path.join(sys.argv[1], '.lock'), 'w')\n"
                                    "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                    "print('held', flush=True)\n"
                                    "time.sleep(600)\n"),
                     folder });
    if (!process->waitForReadyRead(10000))
        qFatal("the holder did not start");
    return process;
}

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

qint64 bytesIn(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += file.size();
    return bytes;
}

// The copy's names in id order, read as the program reads a copy.
QString namesIn(const PrivateCopy &copy)
{
    sqlite3 *db = nullptr;
    QString names;
    if (sqlite3_open_v2(copy.path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, copy.vfs()) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM CODEVDT ORDER BY id)", -1,
                               &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            names = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        else
            names = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return names;
}

// What the engine has logged since the test program started.
QStringList &engineLog()
{
    static QStringList lines;
    return lines;
}

void logLine(void *, int, const char *message)
{
    engineLog().append(QString::fromUtf8(message));
}

// A connection to a copy as the program opens it: never folding the log into the main file.
sqlite3 *openCopy(const PrivateCopy &copy)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(copy.path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, copy.vfs()) != SQLITE_OK)
        qFatal("cannot open the copy: %s", sqlite3_errmsg(db));
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

QString firstName(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    QString name = QStringLiteral("error: ");
    if (sqlite3_prepare_v2(db, "SELECT NAME FROM CODEVDT WHERE id = 1", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    else
        name += QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return name;
}

// What the program's connection reads: how many entries, how many of them the same as the
// first, and whether a write that was never committed shows.
QString stateOf(TZConnection &connection)
{
    sqlite3_stmt *statement = nullptr;
    QString state;
    if (sqlite3_prepare_v2(connection.handle(),
                           "SELECT count(*), sum(NAME = (SELECT NAME FROM CODEVDT WHERE id = 1)), "
                           "sum(NAME = 'Недописанное') FROM CODEVDT",
                           -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        state = QStringLiteral("%1 entries, %2 named as the first, %3 unfinished")
                    .arg(sqlite3_column_int(statement, 0))
                    .arg(sqlite3_column_int(statement, 1))
                    .arg(sqlite3_column_int(statement, 2));
    else
        state = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(connection.handle()));
    sqlite3_finalize(statement);
    return state;
}

// Whether the process has a file of a copy open in `folder` (the copies' locks aside).
bool copyingInto(const QString &folder)
{
    for (const QFileInfo &descriptor :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
        const QString target = descriptor.symLinkTarget();
        if (target.startsWith(folder + QLatin1Char('/')) && !target.endsWith(QStringLiteral("/.lock")))
            return true;
    }
    return false;
}

// Another program that writes to the file in WAL mode and ends without folding its log into the
// main file, as a writer does while others still read.
void writeToLogOnly(const QString &path, const QString &statement)
{
    fixture::runWriter(path,
                       QStringLiteral("import os, sqlite3, sys\n"
                                      "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                      "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                                      "c.execute(\"%1\")\n"
                                      "os._exit(0)\n")
                           .arg(statement));
}

} // namespace

class TestPrivateCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shouldCopyIntoAUsableTemporaryFolderOnly_data();
    void shouldCopyIntoAUsableTemporaryFolderOnly();
    void shouldRemoveOnlyCopiesWhoseProgramEnded();
    void shouldAskWhetherToStopWhileCopying_data();
    void shouldAskWhetherToStopWhileCopying();
    void shouldCopyOnlyTheLogWhileTheMainFileIsUnchanged();
    void shouldKeepTheSharedMainFileNamedForEveryConnectionUntilItCloses();
    void shouldOpenWhileAnotherProgramKeepsWriting_data();
    void shouldOpenWhileAnotherProgramKeepsWriting();
    void shouldAskWhetherToStopWhileWaitingToCopyAgain();
    void shouldSayInRussianWhyACopyCannotBeWritten_data();
    void shouldSayInRussianWhyACopyCannotBeWritten();
    void shouldLeaveNothingOfACopyPastTheFileSizeLimit();
};

void TestPrivateCopy::initTestCase()
{
    // The engine names a file in its log only when the program gives it somewhere to log to.
    if (sqlite3_config(SQLITE_CONFIG_LOG, logLine, nullptr) != SQLITE_OK) {
        sqlite3_shutdown();
        QCOMPARE(sqlite3_config(SQLITE_CONFIG_LOG, logLine, nullptr), SQLITE_OK);
    }
}

void TestPrivateCopy::shouldCopyIntoAUsableTemporaryFolderOnly_data()
{
    QTest::addColumn<QString>("setting"); // "<dir>" stands for a folder made for the test
    QTest::addColumn<bool>("used");

    QTest::newRow("a writable folder") << QStringLiteral("<dir>") << true;
    QTest::newRow("a folder that does not exist") << QStringLiteral("<dir>/missing") << false;
    QTest::newRow("a file") << QStringLiteral("<dir>/file") << false;
    QTest::newRow("a relative name") << QStringLiteral(".") << false;
    QTest::newRow("empty") << QString() << false;
    // "<db>" stands for the database's own folder.
    QTest::newRow("the database's folder") << QStringLiteral("<db>") << false;
    QTest::newRow("a folder below it") << QStringLiteral("<db>/tmp") << false;
    QTest::newRow("a link to a folder below it") << QStringLiteral("<dir>/link") << false;
}

void TestPrivateCopy::shouldCopyIntoAUsableTemporaryFolderOnly()
{
    QFETCH(QString, setting);
    QFETCH(bool, used);

    QTemporaryDir database;
    const QString path = walDatabase(database);
    QTemporaryDir temporary;
    QFile file(temporary.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir(database.path()).mkdir(QStringLiteral("tmp")));
    QVERIFY(QFile::link(database.filePath(QStringLiteral("tmp")), temporary.filePath(QStringLiteral("link"))));
    const QString value =
        setting.replace(QStringLiteral("<dir>"), temporary.path()).replace(QStringLiteral("<db>"), database.path());
    const TemporaryFolderSetting tmpdir(value.toLocal8Bit());
    const QString cwdBefore = listing(QDir::currentPath()).join(QLatin1Char(' '));

    const PrivateCopy copy(path, QStringLiteral("context"));
    const QString expectedRoot = used ? QDir::cleanPath(temporary.path()) : QStringLiteral("/tmp");
    QVERIFY2(copy.path().startsWith(expectedRoot + QStringLiteral("/tarlis-copy-")), qPrintable(copy.path()));
    QVERIFY(QFileInfo(copy.path()).isFile());
    QCOMPARE(listing(QDir::currentPath()).join(QLatin1Char(' ')), cwdBefore);
}

void TestPrivateCopy::shouldRemoveOnlyCopiesWhoseProgramEnded()
{
    QTemporaryDir database;
    const QString path = walDatabase(database);
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));

    // Given: a copy of this program, one of a running program, one of a killed program, and
    // folders of other names
    const PrivateCopy ours(path, QStringLiteral("context"));
    const QStringList oursFolders = listing(temporary.path());
    std::unique_ptr<QProcess> running(holder(temporary.filePath(QStringLiteral("tarlis-copy-runnin"))));
    std::unique_ptr<QProcess> killed(holder(temporary.filePath(QStringLiteral("tarlis-copy-killed"))));
    killed->kill();
    QVERIFY(killed->waitForFinished());
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("tarlis-copy-nolock")));
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("tarlis-other")));

    // When the next program starts
    QCOMPARE(PrivateCopy::removeAbandoned(path), 1);

    // Then only the killed program's copy is gone
    QStringList expected = oursFolders
        + QStringList { QStringLiteral("tarlis-copy-nolock"), QStringLiteral("tarlis-copy-runnin"),
                        QStringLiteral("tarlis-other") };
    expected.sort();
    QCOMPARE(listing(temporary.path()), expected);
    QVERIFY(QFileInfo(ours.path()).isFile());

    running->kill();
    QVERIFY(running->waitForFinished());
    QCOMPARE(PrivateCopy::removeAbandoned(path), 1);
    QVERIFY(!listing(temporary.path()).contains(QStringLiteral("tarlis-copy-runnin")));
}

void TestPrivateCopy::shouldAskWhetherToStopWhileCopying_data()
{
    QTest::addColumn<int>("stopAtQuestion");
    QTest::newRow("copied to the end") << 0;
    QTest::newRow("stopped half way") << 2;
}

void TestPrivateCopy::shouldAskWhetherToStopWhileCopying()
{
    QFETCH(int, stopAtQuestion);
    // A database of a few megabytes, so that the copy goes in several pieces
    QTemporaryDir database;
    const QString path = walDatabase(database);
    fixture::execute(path, { QStringLiteral("INSERT INTO CODEVDT SELECT 2, '02', zeroblob(5 * 1024 * 1024)") });
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));

    int questions = 0;
    const PrivateCopy::StopCheck stop = [&] { return ++questions == stopAtQuestion; };
    if (stopAtQuestion == 0) {
        const PrivateCopy copy(path, QStringLiteral("context"), stop);
        QVERIFY(questions >= 5);
        QCOMPARE(namesIn(copy).count(QLatin1Char('|')), 1);
    } else {
        QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, PrivateCopy(path, QStringLiteral("context"), stop));
        QCOMPARE(questions, stopAtQuestion);
    }
    // Nothing of a stopped copy stays behind
    if (stopAtQuestion != 0)
        QCOMPARE(listing(temporary.path()), QStringList());
}

void TestPrivateCopy::shouldCopyOnlyTheLogWhileTheMainFileIsUnchanged()
{
    // Given a WAL database of a few megabytes, copied
    QTemporaryDir database;
    const QString path = walDatabase(database);
    fixture::execute(path, { QStringLiteral("INSERT INTO CODEVDT SELECT 2, '02', hex(randomblob(2 * 1024 * 1024))") });
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));
    const auto first = std::make_unique<PrivateCopy>(path, QStringLiteral("context"));
    const qint64 mainBytes = QFileInfo(path).size();

    // When another program changes a name, and its change stays in the log
    writeToLogOnly(path, QStringLiteral("UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1"));
    QVERIFY(first->originalChanged());
    const auto second =
        std::make_unique<PrivateCopy>(path, QStringLiteral("context"), PrivateCopy::StopCheck(), first.get());

    // Then the new copy holds only the log, the main file is the first copy's, and each copy
    // reads its own state, side by side
    QVERIFY(second->sharesMainFileOf(*first));
    const qint64 secondBytes = bytesIn(QFileInfo(second->path()).path());
    QVERIFY2(secondBytes < mainBytes / 10, qPrintable(QStringLiteral("%1 of %2").arg(secondBytes).arg(mainBytes)));
    QVERIFY(namesIn(*second).startsWith(QStringLiteral("Новое|")));
    QVERIFY(namesIn(*first).startsWith(QStringLiteral("Растениеводство|")));

    // And once the log has been folded into the main file, the main file is copied again
    fixture::runWriter(path,
                       QStringLiteral("import sqlite3, sys\n"
                                      "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                      "c.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"));
    writeToLogOnly(path, QStringLiteral("UPDATE CODEVDT SET NAME = 'Ещё новее' WHERE id = 1"));
    const auto third =
        std::make_unique<PrivateCopy>(path, QStringLiteral("context"), PrivateCopy::StopCheck(), second.get());
    QVERIFY(!third->sharesMainFileOf(*second));
    QVERIFY(namesIn(*third).startsWith(QStringLiteral("Ещё новее|")));
    QVERIFY(namesIn(*second).startsWith(QStringLiteral("Новое|")));
    // The first copy's main file stays while the second still reads it
    const QStringList whileShared = listing(temporary.path());
    QCOMPARE(whileShared.size(), 5);
}

void TestPrivateCopy::shouldKeepTheSharedMainFileNamedForEveryConnectionUntilItCloses()
{
    // Given a WAL database copied and read, and a later state copied and read beside it, sharing
    // the first copy's main file, as the program does while it reads a new state
    QTemporaryDir database;
    const QString path = walDatabase(database);
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));
    const auto first = std::make_unique<PrivateCopy>(path, QStringLiteral("context"));
    sqlite3 *older = openCopy(*first);
    QCOMPARE(firstName(older), QStringLiteral("Растениеводство"));
    writeToLogOnly(path, QStringLiteral("UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1"));
    const auto second =
        std::make_unique<PrivateCopy>(path, QStringLiteral("context"), PrivateCopy::StopCheck(), first.get());
    QVERIFY(second->sharesMainFileOf(*first));
    sqlite3 *newer = openCopy(*second);
    QCOMPARE(firstName(newer), QStringLiteral("Новое"));
    QCOMPARE(firstName(older), QStringLiteral("Растениеводство"));

    // When the shared main file is gone from the disk, so that the engine names it in its log when
    // a connection to it closes, and the older connection closes first
    QStringList mainFiles;
    for (const QFileInfo &folder : QDir(temporary.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo file(QDir(folder.filePath()).filePath(QStringLiteral("wal.db")));
        if (file.size() > 0)
            mainFiles.append(file.filePath());
    }
    QCOMPARE(mainFiles.size(), 1);
    QVERIFY(QFile::remove(mainFiles.first()));
    int moved = 0;
    QCOMPARE(sqlite3_file_control(older, "main", SQLITE_FCNTL_HAS_MOVED, &moved), SQLITE_OK);
    QCOMPARE(moved, 1);
    engineLog().clear();
    QCOMPARE(sqlite3_close(older), SQLITE_OK);
    QCOMPARE(firstName(newer), QStringLiteral("Новое"));
    QCOMPARE(sqlite3_close(newer), SQLITE_OK);

    // Then each of them still named the file it read
    const QString unlinked = QStringLiteral("file unlinked while open: ") + mainFiles.first();
    QCOMPARE(engineLog(), QStringList({ unlinked, unlinked }));
}

void TestPrivateCopy::shouldOpenWhileAnotherProgramKeepsWriting_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<int>("megabytes"); // of other data in the file, to make its copy take long
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("copies"); // read before the test ends

    // Rows 1 and 2 always carry the same name in every committed state.
    QTest::newRow("write-ahead log, commits faster than the main file is copied")
        << "WAL" << 64
        << QStringLiteral("import sqlite3, sys, time\n"
                          "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                          "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                          "i = 0\n"
                          "while True:\n"
                          "    i += 1\n"
                          "    c.execute('BEGIN IMMEDIATE')\n"
                          "    c.execute('UPDATE CODEVDT SET NAME = ? WHERE id IN (1, 2)', ('Правка %d' % i,))\n"
                          "    c.execute('COMMIT')\n"
                          "    if i == 1:\n"
                          "        print('writing', flush=True)\n"
                          "    time.sleep(0.01)\n")
        << 3;
    // Each round another program is killed mid-write, its journal lies there for a moment, and
    // the next one rolls it back and commits: the journal comes and goes.
    QTest::newRow("rollback journal, commits and writers killed mid-write")
        << "DELETE" << 0
        << QStringLiteral("import os, sqlite3, sys, time\n"
                          "i = 0\n"
                          "while True:\n"
                          "    i += 1\n"
                          "    pid = os.fork()\n"
                          "    if pid == 0:\n"
                          "        k = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                          "        k.execute('PRAGMA synchronous=OFF')\n"
                          "        k.execute('PRAGMA cache_size=1')\n"
                          "        k.execute('BEGIN IMMEDIATE')\n"
                          "        k.execute(\"UPDATE CODEVDT SET NAME = 'Недописанное'\")\n"
                          "        os._exit(0)\n"
                          "    os.waitpid(pid, 0)\n"
                          "    time.sleep(0.015)\n"
                          "    c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                          "    c.execute('PRAGMA synchronous=OFF')\n"
                          "    c.execute('BEGIN IMMEDIATE')\n"
                          "    c.execute('UPDATE CODEVDT SET NAME = ? WHERE id IN (1, 2)', ('Правка %d' % i,))\n"
                          "    c.execute('COMMIT')\n"
                          "    c.close()\n"
                          "    if i == 1:\n"
                          "        print('writing', flush=True)\n"
                          "    time.sleep(0.015)\n")
        << 10;
}

void TestPrivateCopy::shouldOpenWhileAnotherProgramKeepsWriting()
{
    QFETCH(QString, journalMode);
    QFETCH(int, megabytes);
    QFETCH(QString, writer);
    QFETCH(int, copies);

    // Given a database, and another program that writes to it all the while
    QTemporaryDir database;
    const QString path = database.filePath(QStringLiteral("t.db"));
    QList<fixture::Entry> entries;
    for (int i = 1; i <= 3000; ++i)
        entries.append({ i, QString::number(i), QStringLiteral("Наименование %1").arg(i) });
    entries[1].name = entries[0].name;
    fixture::createClassifier(path, entries);
    fixture::execute(path,
                     { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode),
                       QStringLiteral("CREATE TABLE OTHER (DATA BLOB)"),
                       QStringLiteral("INSERT INTO OTHER VALUES (zeroblob(%1 * 1024 * 1024))").arg(megabytes) });
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));
    QProcess writing;
    writing.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), writer, path });
    const auto stop = qScopeGuard([&writing] {
        writing.kill();
        writing.waitForFinished();
    });
    QVERIFY2(writing.waitForReadyRead(30000), writing.readAllStandardError().constData());

    // When the program opens it again and again meanwhile
    QStringList copied;
    for (int open = 0; copied.size() < copies && open < 1000; ++open) {
        QTest::qSleep(2);
        TZConnection connection;
        connection.setDatabase(path);
        try {
            connection.Connect();
        } catch (const EZDatabaseError &error) {
            QFAIL(qPrintable(error.message()));
        }
        // What is read in place may meet a journal left after it was opened, which the watch
        // then finds; a copy holds what it held when it was made.
        if (connection.readsCopy())
            copied.append(stateOf(connection));
    }
    QCOMPARE(writing.state(), QProcess::Running);

    // Then every open succeeded, and every copy holds a whole committed state
    QCOMPARE(copied, QStringList(copies, QStringLiteral("3000 entries, 2 named as the first, 0 unfinished")));
}

void TestPrivateCopy::shouldAskWhetherToStopWhileWaitingToCopyAgain()
{
    // Given a WAL database to copy, and another program that writes to it while the copy is made
    QTemporaryDir database;
    const QString path = walDatabase(database);
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));
    bool written = false;
    int askedBetweenCopies = 0;
    const PrivateCopy::StopCheck stop = [&] {
        if (!std::exchange(written, true))
            writeToLogOnly(path, QStringLiteral("UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1"));
        else if (!copyingInto(temporary.path()))
            ++askedBetweenCopies;
        return askedBetweenCopies > 0;
    };

    // When the copy, which has to be taken again, is stopped while it waits to be
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, PrivateCopy(path, QStringLiteral("context"), stop));

    // Then it was asked whether to stop while it waited, and nothing of it stays behind
    QCOMPARE(askedBetweenCopies, 1);
    QCOMPARE(listing(temporary.path()), QStringList());
}

void TestPrivateCopy::shouldSayInRussianWhyACopyCannotBeWritten_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("disk full") << ENOSPC
                               << QStringLiteral("в папке /t нет свободного места. Освободите место на этом диске или "
                                                 "укажите в переменной TMPDIR папку на другом");
    QTest::newRow("quota") << EDQUOT
                           << QStringLiteral("в папке /t исчерпана ваша квота. Освободите место или укажите в "
                                             "переменной TMPDIR другую папку");
    QTest::newRow("file size limit")
        << EFBIG << QStringLiteral("файл больше, чем разрешено этой программе (ulimit -f). Снимите ограничение");
    QTest::newRow("not allowed")
        << EACCES
        << QStringLiteral("в папку /t писать нельзя. Укажите в переменной TMPDIR папку, доступную для записи");
    QTest::newRow("read-only")
        << EROFS << QStringLiteral("в папку /t писать нельзя. Укажите в переменной TMPDIR папку, доступную для записи");
    QTest::newRow("other") << EIO << QStringLiteral("запись в папку /t не удалась: ошибка ввода-вывода на устройстве");
    QTest::newRow("a name too long") << ENAMETOOLONG
                                     << QStringLiteral("запись в папку /t не удалась: слишком длинное имя");
}

void TestPrivateCopy::shouldSayInRussianWhyACopyCannotBeWritten()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    QCOMPARE(writeFailure(error, QStringLiteral("/t")), message);
}

void TestPrivateCopy::shouldLeaveNothingOfACopyPastTheFileSizeLimit()
{
    // Given a WAL database of a few megabytes, and a limit on the size of the files the program
    // writes (ulimit -f), past which a write fails as the program has it, rather than end it
    QTemporaryDir database;
    const QString path = walDatabase(database);
    fixture::execute(path, { QStringLiteral("INSERT INTO CODEVDT SELECT 2, '02', zeroblob(2 * 1024 * 1024)") });
    QTemporaryDir temporary;
    const TemporaryFolderSetting tmpdir(QFile::encodeName(temporary.path()));
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before = {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = 100 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    });

    // When it is copied
    QString message;
    try {
        const PrivateCopy copy(path, QStringLiteral("Не удалось открыть базу данных."));
    } catch (const EZDatabaseError &error) {
        message = error.message();
    }

    // Then the user is told why in Russian, and nothing of the copy is left
    QVERIFY2(message.contains(QStringLiteral("файл больше, чем разрешено этой программе (ulimit -f)")),
             qPrintable(message));
    QCOMPARE(listing(temporary.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestPrivateCopy)
#include "tst_privatecopy.moc"
