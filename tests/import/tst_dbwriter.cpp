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
using namespace Qt::StringLiterals;

namespace {

const std::vector<Entry> OneEntry = {{"01", "Растениеводство", 1}};

} // namespace

class TestDbWriter : public QObject
{
    Q_OBJECT

private slots:
    void shouldRemoveOnlyLeftoversOfItsOwnNaming_data();
    void shouldRemoveOnlyLeftoversOfItsOwnNaming();
    void shouldLeaveNothingWhenDiscarded();
};

void TestDbWriter::shouldRemoveOnlyLeftoversOfItsOwnNaming_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what is put there under that name
    QTest::addColumn<bool>("removed");

    const QString digits = u"0123456789abcdef"_s;
    QTest::newRow("left by an import into the same database")
        << u".tarlis.db.tarlis-import-"_s + digits << u"file"_s << true;
    QTest::newRow("left by an import into another database of the folder")
        << u".old.db.tarlis-import-"_s + digits << u"file"_s << true;
    QTest::newRow("still held by a running import") << u".tarlis.db.tarlis-import-"_s + digits << u"locked file"_s << false;
    QTest::newRow("a symbolic link of that name") << u".tarlis.db.tarlis-import-"_s + digits << u"link"_s << false;
    QTest::newRow("a folder of that name") << u".tarlis.db.tarlis-import-"_s + digits << u"folder"_s << false;
    QTest::newRow("capital hex digits") << u".tarlis.db.tarlis-import-0123456789ABCDEF"_s << u"file"_s << false;
    QTest::newRow("fifteen digits") << u".tarlis.db.tarlis-import-0123456789abcde"_s << u"file"_s << false;
    QTest::newRow("not hidden") << u"tarlis.db.tarlis-import-"_s + digits << u"file"_s << false;
    QTest::newRow("no database name") << u".tarlis-import-"_s + digits << u"file"_s << false;
    QTest::newRow("a backup of the user's") << u".tarlis.db.bak"_s << u"file"_s << false;
}

void TestDbWriter::shouldRemoveOnlyLeftoversOfItsOwnNaming()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(dir.filePath(u"elsewhere"_s), "a file a link points to"));
    int holder = -1;
    if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (kind == u"link")
        QVERIFY(QFile::link(u"elsewhere"_s, path));
    else
        QVERIFY(writeFile(path, "half a database"));
    if (kind == u"locked file") {
        holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);
    }
    const auto release = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });
    // For a plain file nobody holds, its name alone decides.
    QCOMPARE(isTemporaryFileName(name), kind != u"file" || removed);

    const WriteResult result = writeDatabase(OneEntry, dir.filePath(u"tarlis.db"_s), false);

    QVERIFY2(result.ok(), qPrintable(result.message));
    QStringList expected = {u"elsewhere"_s, u"tarlis.db"_s};
    if (!removed)
        expected << name;
    expected.sort();
    QCOMPARE(folderEntries(dir.path()), expected);
    QCOMPARE(readFile(dir.filePath(u"elsewhere"_s)), QByteArray("a file a link points to"));
}

void TestDbWriter::shouldLeaveNothingWhenDiscarded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(u"BASE/2024/tarlis.db"_s);

    // Given a database half written into a folder made for it
    DatabaseWriter writer;
    QVERIFY(writer.begin(target, false));
    QVERIFY(writer.add("01", "Растениеводство"));
    QVERIFY(isTemporaryFileName(QFileInfo(writer.temporaryPath()).fileName()));
    QCOMPARE(QFileInfo(writer.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
    QVERIFY(QFileInfo::exists(writer.temporaryPath()));

    // When it is given up
    writer.discard();

    // Then the folder is as it was, and the writer takes no more
    QCOMPARE(folderEntries(dir.path()), QStringList());
    QVERIFY(!writer.add("02", "Лесоводство"));
    QVERIFY(!writer.commit());
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestDbWriter)
#include "tst_dbwriter.moc"
