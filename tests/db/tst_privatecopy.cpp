// The private copy of a database that can only be read by writing beside it: where it goes, that
// copies a killed program left are removed and those of running programs kept, and what the user
// is told when it cannot be written.

#include "common/fixture.h"
#include "core/apperror.h"
#include "db/privatecopy.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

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
    fixture::execute(path, { QStringLiteral("PRAGMA journal_mode=WAL"),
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

} // namespace

class TestPrivateCopy : public QObject
{
    Q_OBJECT

private slots:
    void shouldCopyIntoAUsableTemporaryFolderOnly_data();
    void shouldCopyIntoAUsableTemporaryFolderOnly();
    void shouldRemoveOnlyCopiesWhoseProgramEnded();
    void shouldAskWhetherToStopWhileCopying_data();
    void shouldAskWhetherToStopWhileCopying();
    void shouldSayInRussianWhyACopyCannotBeWritten_data();
    void shouldSayInRussianWhyACopyCannotBeWritten();
};

void TestPrivateCopy::shouldCopyIntoAUsableTemporaryFolderOnly_data()
{
    QTest::addColumn<QString>("setting"); // "<dir>" stands for a folder made for the test
    QTest::addColumn<bool>("used");

    QTest::newRow("a writable folder") << QStringLiteral("<dir>") << true;
    QTest::newRow("a folder that does not exist") << QStringLiteral("<dir>/missing") << false;
    QTest::newRow("a file") << QStringLiteral("<dir>/file") << false;
    QTest::newRow("a relative name") << QStringLiteral(".") << false;
    QTest::newRow("empty") << QString() << false;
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
    const QString value = setting.replace(QStringLiteral("<dir>"), temporary.path());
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
    std::unique_ptr<QProcess> running(holder(temporary.filePath(QStringLiteral("tarlis-copy-runnin"))));
    std::unique_ptr<QProcess> killed(holder(temporary.filePath(QStringLiteral("tarlis-copy-killed"))));
    killed->kill();
    QVERIFY(killed->waitForFinished());
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("tarlis-copy-nolock")));
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("tarlis-other")));
    const QString oursName = QFileInfo(QFileInfo(ours.path()).path()).fileName();

    // When the next program starts
    QCOMPARE(PrivateCopy::removeAbandoned(), 1);

    // Then only the killed program's copy is gone
    QStringList expected = { oursName, QStringLiteral("tarlis-copy-nolock"), QStringLiteral("tarlis-copy-runnin"),
                             QStringLiteral("tarlis-other") };
    expected.sort();
    QCOMPARE(listing(temporary.path()), expected);
    QVERIFY(QFileInfo(ours.path()).isFile());

    running->kill();
    QVERIFY(running->waitForFinished());
    QCOMPARE(PrivateCopy::removeAbandoned(), 1);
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
        const QString rows = fixture::runWriter(copy.path(), QStringLiteral("import sqlite3, sys\n"
                                                                            "db = sqlite3.connect(sys.argv[1])\n"
                                                                            "print(db.execute('SELECT count(*) FROM CODEVDT').fetchone()[0])\n"));
        QCOMPARE(rows.trimmed(), QStringLiteral("2"));
    } else {
        QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, PrivateCopy(path, QStringLiteral("context"), stop));
        QCOMPARE(questions, stopAtQuestion);
    }
    // Nothing of a stopped copy stays behind
    if (stopAtQuestion != 0)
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
    QTest::newRow("file size limit") << EFBIG
                                     << QStringLiteral("файл больше, чем разрешено этой программе (ulimit -f). Снимите ограничение");
    QTest::newRow("not allowed") << EACCES
                                 << QStringLiteral("в папку /t писать нельзя. Укажите в переменной TMPDIR папку, доступную для записи");
    QTest::newRow("read-only") << EROFS
                               << QStringLiteral("в папку /t писать нельзя. Укажите в переменной TMPDIR папку, доступную для записи");
    QTest::newRow("other") << EIO << QStringLiteral("запись в папку /t не удалась (системная ошибка %1)").arg(EIO);
}

void TestPrivateCopy::shouldSayInRussianWhyACopyCannotBeWritten()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    QCOMPARE(writeFailure(error, QStringLiteral("/t")), message);
}

QTEST_GUILESS_MAIN(TestPrivateCopy)
#include "tst_privatecopy.moc"
