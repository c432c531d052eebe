// The writing side on its own: what it clears from the target's folder before it writes, and what
// it leaves there when it does not finish.

#include "import/csvimport.h"
#include "import/tempfile.h"
#include "importfixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace csvimport;
using namespace importfixture;

namespace {

// One entry is enough for writeDatabase to finish a database, so each case differs only in what
// else lies in the folder.
const std::vector<Entry> OneEntry = { { "01", "Растениеводство", 1 } };

} // namespace

class TestDbWriter : public QObject
{
    Q_OBJECT

private slots:
    void shouldRemoveOnlyLeftoversOfItsOwnNaming_data();
    void shouldRemoveOnlyLeftoversOfItsOwnNaming();
    void shouldLeaveNothingWhenDiscarded();
};

// Each row names one entry put beside the target, what kind of thing it is, and whether the writer
// must remove it. Only the two plain, unheld, hidden files built as "." + a database name +
// ".tarlis-import-" + sixteen lowercase hex digits are expected to go. This holds for any database
// of the folder, not only the one being written.
void TestDbWriter::shouldRemoveOnlyLeftoversOfItsOwnNaming_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what is put there under that name
    QTest::addColumn<bool>("removed");

    // Sixteen lowercase hex digits. The "capital hex digits" and "fifteen digits" rows change only
    // this part and expect the file to stay.
    const QString digits = QStringLiteral("0123456789abcdef");
    QTest::newRow("left by an import into the same database")
        << QStringLiteral(".tarlis.db.tarlis-import-") + digits << QStringLiteral("file") << true;
    QTest::newRow("left by an import into another database of the folder")
        << QStringLiteral(".old.db.tarlis-import-") + digits << QStringLiteral("file") << true;
    QTest::newRow("still held by a running import")
        << QStringLiteral(".tarlis.db.tarlis-import-") + digits << QStringLiteral("locked file") << false;
    QTest::newRow("a symbolic link of that name")
        << QStringLiteral(".tarlis.db.tarlis-import-") + digits << QStringLiteral("link") << false;
    QTest::newRow("a folder of that name")
        << QStringLiteral(".tarlis.db.tarlis-import-") + digits << QStringLiteral("folder") << false;
    QTest::newRow("capital hex digits") << QStringLiteral(".tarlis.db.tarlis-import-0123456789ABCDEF")
                                        << QStringLiteral("file") << false;
    QTest::newRow("fifteen digits") << QStringLiteral(".tarlis.db.tarlis-import-0123456789abcde")
                                    << QStringLiteral("file") << false;
    QTest::newRow("not hidden") << QStringLiteral("tarlis.db.tarlis-import-") + digits << QStringLiteral("file")
                                << false;
    QTest::newRow("no database name") << QStringLiteral(".tarlis-import-") + digits << QStringLiteral("file") << false;
    QTest::newRow("a backup of the user's") << QStringLiteral(".tarlis.db.bak") << QStringLiteral("file") << false;
}

void TestDbWriter::shouldRemoveOnlyLeftoversOfItsOwnNaming()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    // The target tarlis.db is not in the folder beforehand, so afterwards it can only be the
    // database just written.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // The link row's link points here. Its content is compared at the end, so a writer that
    // followed the link would show up as a missing or changed file.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("elsewhere")), "a file a link points to"));
    // Stays -1 unless the row is "locked file". The guard below uses that to decide whether there
    // is a descriptor to close.
    int holder = -1;
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("elsewhere"), path));
    else
        QVERIFY(writeFile(path, "half a database"));
    // The test itself takes an exclusive flock, standing in for an import that is still running.
    // LOCK_NB makes the test fail at once if the lock can't be had, instead of waiting.
    if (kind == QLatin1String("locked file")) {
        holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);
    }
    // Closing the descriptor drops the flock. The guard does this only when the test function
    // ends, after writeDatabase has seen the lock, even if a check fails first.
    const auto release = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });
    // For a plain file nobody holds, its name alone decides.
    QCOMPARE(isTemporaryFileName(name), kind != u"file" || removed);

    const WriteResult result = writeDatabase(OneEntry, dir.filePath(QStringLiteral("tarlis.db")), false);

    QVERIFY2(result.ok(), qPrintable(result.message));
    // The folder afterwards holds "elsewhere", the new database and, unless removed, the row's
    // entry. For "capital hex digits" that is .tarlis.db.tarlis-import-0123456789ABCDEF, elsewhere
    // and tarlis.db.
    QStringList expected = { QStringLiteral("elsewhere"), QStringLiteral("tarlis.db") };
    if (!removed)
        expected << name;
    expected.sort();
    QCOMPARE(folderEntries(dir.path()), expected);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("elsewhere"))), QByteArray("a file a link points to"));
}

// The target's folders BASE/2024 do not exist, so begin must create them. The final empty listing
// of the temporary dir shows that discard takes away those folders as well as the file.
void TestDbWriter::shouldLeaveNothingWhenDiscarded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("BASE/2024/tarlis.db"));

    // Given a database half written into a folder made for it
    DatabaseWriter writer;
    QVERIFY(writer.begin(target, false));
    QVERIFY(writer.add("01", "Растениеводство"));
    // The temporary file carries a name isTemporaryFileName accepts and sits in the target's own
    // folder. So a later write there would treat it as a leftover once no one holds it.
    QVERIFY(isTemporaryFileName(QFileInfo(writer.temporaryPath()).fileName()));
    QCOMPARE(QFileInfo(writer.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
    QVERIFY(QFileInfo::exists(writer.temporaryPath()));

    // When it is given up
    writer.discard();

    // Then the folder is as it was, and the writer takes no more
    QCOMPARE(folderEntries(dir.path()), QStringList());
    // After discard the writer refuses further work. add and commit fail, and the second listing
    // shows commit created nothing.
    QVERIFY(!writer.add("02", "Лесоводство"));
    QVERIFY(!writer.commit());
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestDbWriter)
#include "tst_dbwriter.moc"
