// The index of "Подбор кодов" kept in step with a real table: built while the rows are read, in
// slices between them, and anew when the table is opened again on a changed database.

#include "common/classifiertable.h"
#include "data/codepicker.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Rows enough that the table reads most of them in the background.
constexpr int LargeRows = 60000;

// Searches the picker's index for at most count rows and turns each row number back into its code
// through the same index, joined by blanks. A search that finds nothing gives an empty string,
// which the tests compare with QString().
QString firstCodes(const CodePicker &picker, const QString &query, int count)
{
    const CodeIndex::Result result = picker.index().search(query, count);
    QStringList codes;
    for (const int row : result.rows)
        codes.append(picker.index().code(row));
    return codes.join(QLatin1Char(' '));
}

} // namespace

class TestCodePicker : public QObject
{
    Q_OBJECT

private slots:
    void shouldIndexRowsWhileTheTableReadsThem();
    void shouldStartAnewWhenTheTableOpensAgain();
    void shouldEmptyWhenTheTableCloses();
};

void TestCodePicker::shouldIndexRowsWhileTheTableReadsThem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.db"));
    // One statement fills the table: the recursive count gives i from 1 to LargeRows, and row k of
    // the table (counted from 0) holds id k + 1. For i = 60000 the code is 60000 % 100 = 0 and
    // 60000 % 97 = 54, written "00.54.60000", and the name ends in "партии 60000".
    fixture::execute(path,
                     { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)"),
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO CODEVDT SELECT i, printf('%02d.%02d.%d', i % 100, i % 97, i), "
                                      "printf('Производство изделий партии %d', i) FROM n")
                           .arg(LargeRows) });
    TZConnection connection;
    connection.setDatabase(path);
    connection.Connect();
    TZTable table;
    table.setConnection(&connection);
    table.setTableName(QStringLiteral("CODEVDT"));
    table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    const TField *code = table.addField(QStringLiteral("CODE"), TFieldType::ftString);
    const TField *name = table.addField(QStringLiteral("NAME"), TFieldType::ftString);
    // The picker is given the table and the code and name fields, so the fields must be added
    // before it is made.
    CodePicker picker(&table, code, name);

    // Given the table's first screen
    table.Open();
    // Right after Open the table is still reading rows, so the picker must not yet report itself
    // complete.
    QVERIFY(table.loading());
    QVERIFY(!picker.complete());
    // When the program is idle
    QSignalSpy changed(&picker, &CodePicker::indexChanged);
    // QTRY_VERIFY_WITH_TIMEOUT runs the event loop, in which the background reading and the slices
    // happen, for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(picker.complete(), 60000);
    // Then every row has come in, in slices, in table order
    QVERIFY(changed.count() > 1);
    QCOMPARE(picker.index().rowCount(), LargeRows);
    // Row LargeRows - 1 is the last one read. The expected code is rebuilt from the same formula:
    // 60000 % 97 = 54, padded to two digits, gives "00.54.60000".
    QCOMPARE(picker.index().code(LargeRows - 1),
             QStringLiteral("00.%1.%2").arg((LargeRows) % 97, 2, 10, QLatin1Char('0')).arg(LargeRows));
    // The last row's own number must bring that row first, so the search reaches rows of the last
    // slice, not only of the first screen.
    QCOMPARE(firstCodes(picker, QStringLiteral("партии %1").arg(LargeRows), 1), picker.index().code(LargeRows - 1));
    QCOMPARE(picker.name(LargeRows - 1), QStringLiteral("Производство изделий партии %1").arg(LargeRows));
}

void TestCodePicker::shouldStartAnewWhenTheTableOpensAgain()
{
    ClassifierTable classifier({ { 1, QStringLiteral("62.01"), QStringLiteral("Разработка программ") },
                                 { 2, QStringLiteral("56.10"), QStringLiteral("Деятельность ресторанов") } });
    TZTable &table = classifier.table();
    CodePicker picker(&table, table.FieldByName(QStringLiteral("CODE")), table.FieldByName(QStringLiteral("NAME")));
    // QTRY_VERIFY waits with the event loop running, so the picker can finish indexing the two
    // rows before the first search.
    QTRY_VERIFY(picker.complete());
    QCOMPARE(firstCodes(picker, QStringLiteral("ресторан"), 5), QStringLiteral("56.10"));

    // Another program changes the database; the table is read again
    fixture::runWriter(
        classifier.path(),
        QStringLiteral("import sqlite3, sys\n"
                       "db = sqlite3.connect(sys.argv[1])\n"
                       "db.execute(\"UPDATE CODEVDT SET CODE = '56.30', NAME = 'Подача напитков' WHERE id = 2\")\n"
                       "db.commit()\n"));
    // After Close and Open the row count is still 2, but the old name must no longer be found. The
    // new name, "Подача напитков", must be found from "напитки", another form of its word, so the
    // picker must index the reread rows and not keep the old ones.
    table.Close();
    table.Open();
    QTRY_VERIFY(picker.complete());
    QCOMPARE(picker.index().rowCount(), 2);
    QCOMPARE(firstCodes(picker, QStringLiteral("ресторан"), 5), QString());
    QCOMPARE(firstCodes(picker, QStringLiteral("напитки"), 5), QStringLiteral("56.30"));
}

void TestCodePicker::shouldEmptyWhenTheTableCloses()
{
    ClassifierTable classifier({ { 1, QStringLiteral("62.01"), QStringLiteral("Разработка программ") } });
    TZTable &table = classifier.table();
    CodePicker picker(&table, table.FieldByName(QStringLiteral("CODE")), table.FieldByName(QStringLiteral("NAME")));
    QTRY_COMPARE(picker.index().rowCount(), 1);
    // Checked with no wait: closing the table must empty the index at once, reset complete, and
    // leave a search with a total of 0.
    table.Close();
    QCOMPARE(picker.index().rowCount(), 0);
    QVERIFY(!picker.complete());
    QCOMPARE(picker.index().search(QStringLiteral("62"), 5).total, 0);
}

// QTEST_GUILESS_MAIN gives the tests an event loop without a window, which the QTRY checks need.
QTEST_GUILESS_MAIN(TestCodePicker)
#include "tst_codepicker.moc"
