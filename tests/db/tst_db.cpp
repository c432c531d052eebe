/*
 * Exercises the read-only database layer against small files built in a fresh temporary folder for
 * each test: a TZConnection opens the file, and TZTable or TZReadOnlyQuery datasets read it
 * through First, Next, Locate and FieldByName. Each test builds its file with the fixture helpers
 * and opens it through openTable or ConnectedQuery. It then compares what the datasets yield,
 * often flattened by walk into one string. Connect is called before a dataset's Open, and the
 * connection is declared before its datasets, so they are destroyed first. Failure cases capture
 * the thrown EZDatabaseError text, and several tests compare folder snapshots to show that nothing
 * was written.
 */
#include "common/fixture.h"
#include "db/tdatasource.h"
#include "db/zconnection.h"
#include "db/zerror.h"
#include "db/zquery.h"
#include "db/ztable.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using fixture::Entry;

namespace {

// The rows of a dataset from its first to its last, walked with First/Next as a reader would.
QString walk(TDataSet &dataSet, const QString &fields)
{
    // Each row becomes its values joined by '|', and rows are joined by a space, so an empty
    // dataset gives an empty string; e.g. fields "id,CODE" over rows (1,'01') and (2,NULL) give
    // "1|01 2|<null>".
    QStringList rows;
    // Starts from the first row whatever the current position, so walking twice gives the same
    // text; the loop ends with the end mark set.
    dataSet.First();
    while (!dataSet.Eof()) {
        QStringList values;
        // Names are split on commas with no trimming, so a space after a comma would become part
        // of the field name.
        for (const QString &name : fields.split(QLatin1Char(','))) {
            const QVariant value = dataSet.FieldByName(name)->value();
            // Nulls print as <null>, so a null cell and an empty string give different text.
            values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
        }
        rows << values.join(QLatin1Char('|'));
        dataSet.Next();
    }
    return rows.join(QLatin1Char(' '));
}

// Runs the action and returns the text of the EZDatabaseError it throws, or "<no error>" when
// nothing is thrown; exceptions of any other type pass through to the caller.
QString engineMessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EZDatabaseError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// A query on a connection of its own to the file, given its SQL and left closed, so that
// parameters can still be set.
struct ConnectedQuery
{
    // Connects before handing the connection to the query; the caller sets parameters and then
    // calls Open.
    ConnectedQuery(const QString &file, const QString &sql)
    {
        connection.setDatabase(file);
        connection.Connect();
        query.setConnection(&connection);
        query.setSQL(sql);
    }

    // Declared before the query, so it is built first and destroyed after the query that points to
    // it.
    TZConnection connection;
    TZReadOnlyQuery query;
};

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies rows for the slot of the
// same name, which then runs once per row.
class TestDatabaseLayer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so each one gets a new
    // empty folder; replacing the pointer drops the previous folder along with its files.
    void init();

    void shouldReadWholeTableInEngineOrder();
    void shouldMatchFieldNamesWithoutCase();
    void shouldKeepNullsAndTextAsStored();
    void shouldOpenEmptyTable();
    void shouldKeepRealIdsBeyondIntegers();

    void shouldLocateExactValue_data();
    void shouldLocateExactValue();
    void shouldLocateAmongRowsNotYetFetched();

    void shouldStepQueryAndMarkEndOfData();
    void shouldGiveNullForEmptyQueryResult();
    void shouldBindParametersAsValues();

    void shouldReportOpenFailures_data();
    void shouldReportOpenFailures();
    void shouldNeverWriteTheFile_data();
    void shouldNeverWriteTheFile();

    void shouldDisconnectOnceAndCloseDatasets();
    void shouldFetchLargeTableOnDemand();

    void shouldTellAChangeAtTheFirstLookThatFindsIt_data();
    void shouldTellAChangeAtTheFirstLookThatFindsIt();

private:
    // Full path of a name inside the current test's temporary folder; valid only after init has
    // run.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void openTable(TZConnection &connection, TZTable &table, const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDatabaseLayer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Connects first and then opens the fixed table CODEVDT; a dataset opened on a closed connection
// throws instead, as shouldDisconnectOnceAndCloseDatasets shows.
void TestDatabaseLayer::openTable(TZConnection &connection, TZTable &table, const QString &file)
{
    connection.setDatabase(file);
    connection.Connect();
    table.setConnection(&connection);
    table.setTableName(QStringLiteral("CODEVDT"));
    table.Open();
}

void TestDatabaseLayer::shouldReadWholeTableInEngineOrder()
{
    // Given rows inserted out of id order, and ids that are not in code order
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 30, QStringLiteral("01.1"), QStringLiteral("Выращивание") },
                                  { 10, QStringLiteral("02"), QStringLiteral("Лесоводство") },
                                  { 20, QStringLiteral("01"), QStringLiteral("Растениеводство") },
                              });
    // Ids 10, 20, 30 are inserted as 30, 10, 20, and the codes sort as 01, 01.1, 02, so the
    // expected order 10, 20, 30 matches neither insertion order nor code order.
    TZConnection connection;
    TZTable table;
    openTable(connection, table, path(QStringLiteral("t.db")));

    // Then the table reads as the engine returns it: by row id, with no ordering of its own
    QCOMPARE(table.RecNo(), 0);
    QCOMPARE(walk(table, QStringLiteral("id,CODE,NAME")),
             QStringLiteral("10|02|Лесоводство 20|01|Растениеводство 30|01.1|Выращивание"));
    // With no fields declared before opening, the table takes all three columns of the file.
    QCOMPARE(table.fields().size(), 3);
}

void TestDatabaseLayer::shouldMatchFieldNamesWithoutCase()
{
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              { { 7, QStringLiteral("62.01"), QStringLiteral("Разработка") } });
    TZConnection connection;
    TZTable table;
    openTable(connection, table, path(QStringLiteral("t.db")));

    QCOMPARE(table.FieldByName(QStringLiteral("ID"))->value().toInt(), 7);
    QCOMPARE(table.FieldByName(QStringLiteral("code"))->asString(), QStringLiteral("62.01"));
    QVERIFY(table.Locate(QStringLiteral("Id"), 7));
    // An unknown name throws rather than returning null; std::ignore takes the returned field so
    // the call is not dropped as an unused result.
    QVERIFY_THROWS_EXCEPTION(EZDatabaseError, std::ignore = table.FieldByName(QStringLiteral("KOD")));
}

void TestDatabaseLayer::shouldKeepNullsAndTextAsStored()
{
    // Covers a null code, a code with surrounding spaces, a null name and a name with double
    // spaces, and every one must come back unchanged and untrimmed.
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 1, QVariant(), QStringLiteral("Без кода") },
                                  { 2, QStringLiteral(" 01 "), QVariant() },
                                  { 3, QStringLiteral("Ё"), QStringLiteral("  пробелы  ") },
                              });
    TZConnection connection;
    TZTable table;
    openTable(connection, table, path(QStringLiteral("t.db")));
    QCOMPARE(walk(table, QStringLiteral("id,CODE,NAME")),
             QStringLiteral("1|<null>|Без кода 2| 01 |<null> 3|Ё|  пробелы  "));
}

void TestDatabaseLayer::shouldOpenEmptyTable()
{
    fixture::createClassifier(path(QStringLiteral("t.db")), {});
    TZConnection connection;
    TZTable table;
    openTable(connection, table, path(QStringLiteral("t.db")));
    // An empty table still opens as active, with RecNo -1 and Eof already set.
    QVERIFY(table.Active());
    QCOMPARE(table.RecordCount(), 0);
    QCOMPARE(table.RecNo(), -1);
    QVERIFY(table.Eof());
    // With no current row, field values read as null.
    QVERIFY(table.FieldByName(QStringLiteral("CODE"))->isNull());
    // Moving around an empty table must not throw.
    table.First();
    table.Next();
    table.Last();
    QVERIFY(!table.Locate(QStringLiteral("id"), 1));
}

void TestDatabaseLayer::shouldKeepRealIdsBeyondIntegers()
{
    // A whole real number in range reads as an integer id; one beyond stays the real it is
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 1, QStringLiteral("01"), QStringLiteral("a") },
                                  { 2, QStringLiteral("02"), QStringLiteral("b") },
                                  { 3, QStringLiteral("03"), QStringLiteral("c") },
                              },
                              QStringLiteral("CREATE TABLE CODEVDT (id, CODE TEXT, NAME TEXT)"));
    // The schema's untyped id column keeps each value's own storage class, so these updates store
    // reals: 5.0 is whole and in range, 1e248 is far beyond 64 bits, and 9223372036854775808.0 is
    // 2^63, one past the largest signed 64-bit integer.
    fixture::execute(path(QStringLiteral("t.db")),
                     { QStringLiteral("UPDATE CODEVDT SET id = 5.0 WHERE CODE = '01'"),
                       QStringLiteral("UPDATE CODEVDT SET id = 1e248 WHERE CODE = '02'"),
                       QStringLiteral("UPDATE CODEVDT SET id = 9223372036854775808.0 WHERE CODE = '03'") });
    TZConnection connection;
    TZTable table;
    // Declaring id as an integer field does not force a conversion: the expected text shows 5.0
    // read as 5 while the other two stay doubles.
    table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    table.addField(QStringLiteral("CODE"), TFieldType::ftString);
    openTable(connection, table, path(QStringLiteral("t.db")));

    // 1e248 prints in exponent form, and 2^63 prints as the shortest decimal of the nearest
    // double, 9223372036854776000.
    QCOMPARE(walk(table, QStringLiteral("id,CODE")), QStringLiteral("5|01 1e+248|02 9223372036854776000|03"));
    // walk leaves the last row current, and its id is the 2^63 real, so the value's type is
    // Double.
    QCOMPARE(table.FieldByName(QStringLiteral("id"))->value().typeId(), int(QMetaType::Double));
    // Locate by the integer 5 finds the row whose stored value was the real 5.0.
    QVERIFY(table.Locate(QStringLiteral("id"), 5));
    QCOMPARE(table.FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("01"));
}

// Rows of the file, by position: 0 is id 20, code 01, null name; 1 is id 10, code 02; 2 is id 30,
// code 01.1; 3 is id 40, code 02. expectedRow is the position Locate must land on.
void TestDatabaseLayer::shouldLocateExactValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("expectedRow"); // -1: not found, the row stays on 1

    QTest::newRow("id found") << "id" << QVariant(40) << 0 << 3;
    // An upper-case field name and a 64-bit key still match id 20 at position 0, which lies before
    // the start row 1, so Locate does not search only forward from the current row.
    QTest::newRow("id as 64-bit value") << "ID" << QVariant(qlonglong(20)) << 0 << 0;
    QTest::newRow("id missing") << "id" << QVariant(99) << 0 << -1;
    // A null key matches nothing, not even the null name at position 0, as the next row checks.
    QTest::newRow("null is never found") << "id" << QVariant() << 0 << -1;
    QTest::newRow("null against null cells") << "NAME" << QVariant() << 0 << -1;
    QTest::newRow("code exact") << "CODE" << QVariant(QStringLiteral("01.1")) << 0 << 2;
    // '01.' is a prefix of '01.1', so this row shows that without loPartialKey the match is exact.
    QTest::newRow("code is not a prefix match") << "CODE" << QVariant(QStringLiteral("01.")) << 0 << -1;
    QTest::newRow("name is case-sensitive") << "NAME" << QVariant(QStringLiteral("лесоводство")) << 0 << -1;
    // Only the options differ from the row above: loCaseInsensitive lets the lower-case key find
    // 'Лесоводство' at position 1.
    QTest::newRow("name without case") << "NAME" << QVariant(QStringLiteral("лесоводство")) << int(loCaseInsensitive)
                                       << 1;
    // loPartialKey matches a value by its start: 'Выра' begins 'Выращивание', at position 2.
    QTest::newRow("name by its start") << "NAME" << QVariant(QStringLiteral("Выра")) << int(loPartialKey) << 2;
    // Code 02 sits at positions 1 and 3, and the first match, 1, is expected.
    QTest::newRow("first of duplicates") << "CODE" << QVariant(QStringLiteral("02")) << 0 << 1;
}

void TestDatabaseLayer::shouldLocateExactValue()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, options);
    QFETCH(int, expectedRow);

    // The plain INTEGER id keeps the rows in insertion order, which fixes the positions listed in
    // the data function.
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 20, QStringLiteral("01"), QVariant() },
                                  { 10, QStringLiteral("02"), QStringLiteral("Лесоводство") },
                                  { 30, QStringLiteral("01.1"), QStringLiteral("Выращивание") },
                                  { 40, QStringLiteral("02"), QStringLiteral("Лесозаготовки") },
                              },
                              QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT, NAME TEXT)"));
    TZConnection connection;
    TZTable table;
    table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    table.addField(QStringLiteral("CODE"), TFieldType::ftString);
    table.addField(QStringLiteral("NAME"), TFieldType::ftString);
    openTable(connection, table, path(QStringLiteral("t.db")));
    // Starting on row 1 shows that a failed Locate leaves the position where it was.
    table.setRecNo(1);

    // options holds the TLocateOptions flags as an int because that is the type of the data
    // column.
    const bool found = table.Locate(field, value, TLocateOptions(options));
    QCOMPARE(found, expectedRow >= 0);
    QCOMPARE(table.RecNo(), expectedRow >= 0 ? expectedRow : 1);
}

void TestDatabaseLayer::shouldLocateAmongRowsNotYetFetched()
{
    QList<Entry> entries;
    // Position i holds id 100000 - i and a five-digit code padded with zeros, so ids run from
    // 100000 down to 95001 while codes count up.
    for (int i = 0; i < 5000; ++i)
        entries.append(
            { 100000 - i, QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Имя %1").arg(i) });
    fixture::createClassifier(path(QStringLiteral("t.db")), entries,
                              QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT, NAME TEXT)"));
    TZConnection connection;
    TZTable table;
    table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    openTable(connection, table, path(QStringLiteral("t.db")));
    // Fewer than 5000 rows are loaded right after Open, so the Locate below has to reach rows not
    // yet fetched.
    QVERIFY(table.RecordCount() < 5000);

    // Id 95679 is entry i = 4321, so it must come back as position 4321.
    QVERIFY(table.Locate(QStringLiteral("id"), 100000 - 4321));
    QCOMPARE(table.RecNo(), 4321);
    // Going back to position 0 shows that a later Locate still finds rows before the current one.
    QVERIFY(table.Locate(QStringLiteral("id"), 100000));
    QCOMPARE(table.RecNo(), 0);
    // All 5000 rows are counted by now, although the test never runs an event loop.
    QCOMPARE(table.RecordCount(), 5000);
}

void TestDatabaseLayer::shouldStepQueryAndMarkEndOfData()
{
    // Code order 01, 02, 03 differs from id order, so the query's ORDER BY decides the expected
    // sequence.
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 1, QStringLiteral("02"), QStringLiteral("b") },
                                  { 2, QStringLiteral("01"), QStringLiteral("a") },
                                  { 3, QStringLiteral("03"), QStringLiteral("c") },
                              });
    // :from is a named parameter set before Open; the rows with code >= '02', in code order, are
    // id 1 and then id 3.
    ConnectedQuery connected(path(QStringLiteral("t.db")),
                             QStringLiteral("SELECT ID, NAME FROM CODEVDT WHERE CODE >= :from ORDER BY CODE"));
    TZReadOnlyQuery &query = connected.query;
    query.setParamValue(QStringLiteral("from"), QStringLiteral("02"));
    query.Open();
    query.First();

    // Given a result of two rows, Next reaches the last row without the end mark
    QCOMPARE(query.FieldByName(QStringLiteral("id"))->value().toInt(), 1);
    query.Next();
    QVERIFY(!query.Eof());
    QCOMPARE(query.FieldByName(QStringLiteral("ID"))->value().toInt(), 3);

    // When Next runs past it, the mark is set and the row stays
    query.Next();
    QVERIFY(query.Eof());
    // The end mark does not clear the record: the last row's values are still readable.
    QCOMPARE(query.FieldByName(QStringLiteral("ID"))->value().toInt(), 3);

    // And First clears the mark again
    query.First();
    QVERIFY(!query.Eof());
    QCOMPARE(query.FieldByName(QStringLiteral("ID"))->value().toInt(), 1);

    // A closed and reopened query with another value runs again
    query.Close();
    // The parameter is changed while the query is closed, and Open then runs the statement again
    // with '03', which leaves just id 3.
    query.setParamValue(QStringLiteral("from"), QStringLiteral("03"));
    query.Open();
    QCOMPARE(walk(query, QStringLiteral("ID,NAME")), QStringLiteral("3|c"));
}

void TestDatabaseLayer::shouldGiveNullForEmptyQueryResult()
{
    fixture::createClassifier(path(QStringLiteral("t.db")), { { 1, QStringLiteral("01"), QStringLiteral("a") } });
    // WHERE 0 is always false, so the result has columns but no rows.
    ConnectedQuery connected(path(QStringLiteral("t.db")), QStringLiteral("SELECT ID, NAME FROM CODEVDT WHERE 0"));
    TZReadOnlyQuery &query = connected.query;
    query.Open();
    query.First();
    QVERIFY(query.Eof());
    // With no row, fields read as null rather than throwing, both before and after a Next past the
    // end.
    QVERIFY(query.FieldByName(QStringLiteral("ID"))->value().isNull());
    query.Next();
    QVERIFY(query.Eof());
    QVERIFY(query.FieldByName(QStringLiteral("ID"))->value().isNull());
}

void TestDatabaseLayer::shouldBindParametersAsValues()
{
    fixture::createClassifier(path(QStringLiteral("t.db")),
                              {
                                  { 1, QStringLiteral("01"), QStringLiteral("a'b") },
                                  { 2, QStringLiteral("02"), QStringLiteral("c") },
                              });
    ConnectedQuery connected(path(QStringLiteral("t.db")),
                             QStringLiteral("SELECT ID FROM CODEVDT WHERE NAME = :p ORDER BY ID"));
    TZReadOnlyQuery &query = connected.query;

    // The value holds a quote and SQL text; bound as a value, it is compared as a plain string and
    // matches no name, so the walk is empty rather than every row.
    query.setParamValue(QStringLiteral("p"), QStringLiteral("' OR 1=1 --"));
    query.Open();
    QCOMPARE(walk(query, QStringLiteral("ID")), QString());
    query.Close();

    // The parameter is named in upper case and given as a byte array, and the expected result
    // shows it still finds the name a'b, quote included.
    query.setParamValue(QStringLiteral("P"), QByteArray("a'b"));
    query.Open();
    QCOMPARE(walk(query, QStringLiteral("ID")), QStringLiteral("1"));
}

// Each row names a setup for the BASE folder, the path to open inside the temporary folder, and
// two parts expected in the error text: the program's own message and the engine's.
void TestDatabaseLayer::shouldReportOpenFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedRussian");
    QTest::addColumn<QString>("expectedEngine");

    QTest::newRow("no folder") << ""
                               << "BASE/tarlis.db"
                               << "Не удалось открыть базу данных"
                               << "unable to open database file";
    QTest::newRow("no file") << "folder"
                             << "BASE/tarlis.db"
                             << "Не удалось открыть базу данных"
                             << "unable to open database file";
    QTest::newRow("not a database") << "text"
                                    << "BASE/tarlis.db"
                                    << "Не удалось открыть базу данных"
                                    << "file is not a database";
    // The folder itself is opened; the engine part is empty, and contains() with an empty string
    // is always true, so only the program's text is checked.
    QTest::newRow("folder instead of file") << "folder"
                                            << "BASE"
                                            << "Это папка, а не файл."
                                            << ""; // refused before anything opens it
    QTest::newRow("no table") << "other table"
                              << "BASE/tarlis.db"
                              << "Не удалось прочитать таблицу «CODEVDT»"
                              << "no such table: CODEVDT";
    // The table exists but lacks NAME, which the test declares as a field, so reading fails on
    // that column.
    QTest::newRow("no NAME column") << "no name"
                                    << "BASE/tarlis.db"
                                    << "Не удалось прочитать таблицу «CODEVDT»"
                                    << "no such column: NAME";
}

void TestDatabaseLayer::shouldReportOpenFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, file);
    QFETCH(QString, expectedRussian);
    QFETCH(QString, expectedEngine);

    const QString base = path(QStringLiteral("BASE"));
    // Every setup other than the empty one creates BASE; the empty setup leaves even the folder
    // absent.
    if (!setup.isEmpty())
        QVERIFY(QDir().mkpath(base));
    if (setup == QLatin1String("text")) {
        QFile text(base + QStringLiteral("/tarlis.db"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Forty copies of a 60-byte line give 2400 bytes of text with no database header.
        text.write(QByteArray("This is not a database, just some text that is long enough.\n").repeated(40));
    } else if (setup == QLatin1String("other table")) {
        // The file does not exist yet, so this creates a database holding only the table other.
        fixture::execute(base + QStringLiteral("/tarlis.db"), { QStringLiteral("CREATE TABLE other (x)") });
    } else if (setup == QLatin1String("no name")) {
        fixture::execute(base + QStringLiteral("/tarlis.db"),
                         { QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT)") });
    }
    // The snapshot is taken after setup and before the open; comparing it afterwards shows that a
    // failed open creates and changes nothing in the folder.
    const QString before = fixture::folderState(m_dir->path());

    TZConnection connection;
    TZTable table;
    table.addField(QStringLiteral("id"), TFieldType::ftInteger);
    table.addField(QStringLiteral("CODE"), TFieldType::ftString);
    table.addField(QStringLiteral("NAME"), TFieldType::ftString);
    const QString message = engineMessageOf([&] { openTable(connection, table, path(file)); });

    QVERIFY2(message.contains(expectedRussian), qPrintable(message));
    QVERIFY2(message.contains(expectedEngine), qPrintable(message));
    // The message must also name the file by its full path in the platform's native separators.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path(file))), qPrintable(message));
    // A failed open must leave the table inactive.
    QVERIFY(!table.Active());
    QCOMPARE(fixture::folderState(m_dir->path()), before);
}

void TestDatabaseLayer::shouldNeverWriteTheFile_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::newRow("rollback journal") << "DELETE";
    QTest::newRow("write-ahead log") << "WAL";
    // The engine takes a file for WAL by its read version alone
    QTest::newRow("write-ahead log by its read version") << "WAL read version";
}

void TestDatabaseLayer::shouldNeverWriteTheFile()
{
    QFETCH(QString, journalMode);
    const QString file = path(QStringLiteral("t.db"));
    fixture::createClassifier(
        file, { { 1, QStringLiteral("01"), QStringLiteral("a") }, { 2, QStringLiteral("02"), QStringLiteral("b") } });
    fixture::execute(file,
                     { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode.section(QLatin1Char(' '), 0, 0)) });
    if (journalMode.endsWith(QLatin1String("read version"))) {
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        // Overwrites the single header byte at offset 18, the read version that the data row
        // names.
        bytes.seek(18);
        bytes.write("\x01", 1);
    }
    const QString before = fixture::folderState(m_dir->path());

    {
        // The datasets and the connection live in this block, so they are destroyed before the
        // last snapshot.
        TZConnection connection;
        TZTable table;
        openTable(connection, table, file);
        TZReadOnlyQuery query;
        query.setConnection(&connection);
        query.setSQL(QStringLiteral("SELECT ID FROM CODEVDT WHERE NAME LIKE :p ORDER BY CODE"));
        query.setParamValue(QStringLiteral("p"), QStringLiteral("%"));
        query.Open();
        // LIKE with '%' matches every name, and ordered by code the ids come out as 1 then 2.
        QCOMPARE(walk(query, QStringLiteral("ID")), QStringLiteral("1 2"));
        QVERIFY(table.Locate(QStringLiteral("id"), 2));
        // While the file is still open after these reads, nothing the snapshot records may differ.
        QCOMPARE(fixture::folderState(m_dir->path()), before);
        connection.Disconnect();
    }
    // Checked again after disconnecting and after the connection and datasets are destroyed.
    QCOMPARE(fixture::folderState(m_dir->path()), before);
}

void TestDatabaseLayer::shouldDisconnectOnceAndCloseDatasets()
{
    fixture::createClassifier(path(QStringLiteral("t.db")), { { 1, QStringLiteral("01"), QStringLiteral("a") } });
    TZConnection connection;
    // The spy counts connectedChanged from this point on, before any connect.
    QSignalSpy changes(&connection, &TZConnection::connectedChanged);
    connection.Disconnect(); // not connected: nothing happens
    QCOMPARE(changes.count(), 0);

    TZTable table;
    TZReadOnlyQuery query;
    // openTable connects, which is the first change the spy sees.
    openTable(connection, table, path(QStringLiteral("t.db")));
    query.setConnection(&connection);
    query.setSQL(QStringLiteral("SELECT ID FROM CODEVDT"));
    query.Open();

    connection.Disconnect();
    // A second Disconnect on a closed connection must not emit again.
    connection.Disconnect();
    QVERIFY(!connection.Connected());
    // Disconnect also closes each dataset attached to the connection, here both the table and the
    // query.
    QVERIFY(!table.Active());
    QVERIFY(!query.Active());
    QCOMPARE(changes.count(), 2); // connected, then disconnected once

    // A dataset on a closed connection reports it instead of reading anything
    QVERIFY_THROWS_EXCEPTION(EZDatabaseError, query.Open());
}

void TestDatabaseLayer::shouldFetchLargeTableOnDemand()
{
    QList<Entry> entries;
    for (int i = 1; i <= 20000; ++i)
        entries.append({ i, QString::number(i), QStringLiteral("Наименование %1").arg(i) });
    fixture::createClassifier(path(QStringLiteral("t.db")), entries);
    TZConnection connection;
    TZTable table;
    // A data source is attached before opening, and the spy is created before Open so every batch
    // appended afterwards is counted.
    TDataSource source;
    source.setDataSet(&table);
    QSignalSpy appended(&table, &TDataSet::rowsAppended);
    openTable(connection, table, path(QStringLiteral("t.db")));

    // Opening reads the first screen only; the rest comes while the program is idle
    QVERIFY(table.RecordCount() > 0);
    QVERIFY(table.RecordCount() < 20000);
    QVERIFY(table.loading());
    // QTRY_VERIFY keeps running the event loop until the condition holds or its timeout passes,
    // which gives the idle fetching time to finish.
    QTRY_VERIFY(table.fetchedAll());
    QCOMPARE(table.RecordCount(), 20000);
    QVERIFY(appended.count() > 0);
    QVERIFY(!table.loading());

    table.Last();
    // Positions count from zero, so the last of 20000 rows is 19999.
    QCOMPARE(table.RecNo(), 19999);
    QCOMPARE(table.FieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Наименование 20000"));
    // Prior steps back one row, to id 19999.
    table.Prior();
    QCOMPARE(table.FieldByName(QStringLiteral("id"))->value().toInt(), 19999);
}

void TestDatabaseLayer::shouldTellAChangeAtTheFirstLookThatFindsIt_data()
{
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QString>("change"); // a Python script, given the file's path
    QTest::addColumn<QString>("nextChange");
    QTest::addColumn<QString>("looks");

    // isolation_level=None puts the Python connection in autocommit mode, so each execute commits
    // at once.
    const QString connect = QStringLiteral("c = sqlite3.connect(sys.argv[1], isolation_level=None)\n");
    const QString update =
        connect + QStringLiteral("c.execute(\"UPDATE CODEVDT SET NAME = NAME || '+' WHERE id = 1\")\n");
    // Builds a whole new database beside the file and renames it over the original, so the path
    // now names a different file.
    const QString replace =
        QStringLiteral("n = sqlite3.connect(sys.argv[1] + '.new', isolation_level=None)\n"
                       "n.execute('CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)')\n"
                       "n.execute(\"INSERT INTO CODEVDT VALUES (1, '01', 'Новое')\")\n"
                       "n.close()\n"
                       "os.rename(sys.argv[1] + '.new', sys.argv[1])\n");
    // Switches the file to WAL from outside and commits an update in the new mode.
    const QString switchToWal = connect
        + QStringLiteral("c.execute('PRAGMA journal_mode=WAL')\n"
                         "c.execute(\"UPDATE CODEVDT SET NAME = 'Новое' WHERE id = 1\")\n");
    // A one-page cache lets the uncommitted update spill out of the cache, and os._exit then ends
    // the process with no commit or cleanup.
    const QString killedMidWrite = connect
        + QStringLiteral("c.execute('PRAGMA cache_size=1')\n"
                         "c.execute('BEGIN')\n"
                         "c.execute(\"UPDATE CODEVDT SET NAME = 'Недописанное'\")\n"
                         "os._exit(0)\n");
    // One look before the changes, then two after each of them.
    QTest::newRow("in place, commits") << "DELETE" << update << update << "None | Changed None | Changed None";
    // The expected text reports Replaced even after the ordinary update that follows the
    // replacement.
    QTest::newRow("in place, replaced, then a commit")
        << "DELETE" << replace << update << "None | Replaced None | Replaced None";
    QTest::newRow("in place, switched to WAL, then a commit")
        << "DELETE" << switchToWal << update << "None | Changed None | Changed None";
    QTest::newRow("in place, writers killed mid-write")
        << "DELETE" << killedMidWrite << killedMidWrite << "None | Changed None | Changed None";
    // In WAL mode the connection reads a copy, as the readsCopy check in the test confirms.
    QTest::newRow("a copy, commits") << "WAL" << update << update << "None | Changed None | Changed None";
    QTest::newRow("a copy, replaced, then a commit")
        << "WAL" << replace << update << "None | Replaced None | Replaced None";
}

void TestDatabaseLayer::shouldTellAChangeAtTheFirstLookThatFindsIt()
{
    QFETCH(QString, journalMode);
    QFETCH(QString, change);
    QFETCH(QString, nextChange);
    QFETCH(QString, looks);
    const QString file = path(QStringLiteral("t.db"));
    QList<Entry> entries;
    for (int i = 1; i <= 200; ++i)
        entries.append({ i, QString::number(i), QStringLiteral("Наименование %1").arg(i) });
    fixture::createClassifier(file, entries);
    // The journal mode is set once after creation, before the connection opens the file.
    fixture::execute(file, { QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode) });
    TZConnection connection;
    connection.setDatabase(file);
    connection.Connect();
    // Only a WAL file is read through a copy; a file with a rollback journal is read in place.
    QCOMPARE(connection.readsCopy(), journalMode == QLatin1String("WAL"));

    // Every look of the watch tells what changed since the look before: a change once, then a
    // quiet file, so that a burst of changes is read as soon as it is over
    const auto look = [&connection] {
        // Lost breaks out of the switch and falls through to the final return, which also covers
        // any value outside the enumeration.
        switch (connection.diskChange()) {
        case TZConnection::DiskChange::None:
            return QStringLiteral("None");
        case TZConnection::DiskChange::Changed:
            return QStringLiteral("Changed");
        case TZConnection::DiskChange::Replaced:
            return QStringLiteral("Replaced");
        case TZConnection::DiskChange::Lost:
            break;
        }
        return QStringLiteral("Lost");
    };
    // The first look, taken before any writer runs, must report None.
    QStringList seen { look() };
    for (const QString &script : { change, nextChange }) {
        // Runs the writer script against the file's path.
        fixture::runWriter(file, script);
        // The first look is stored in a variable because the operands of + are not sequenced in
        // C++, and the look that reports the change must run before the one that must find the
        // file quiet.
        const QString first = look();
        seen << first + QLatin1Char(' ') + look();
    }
    // E.g. 'None | Changed None | Changed None': one look before any change, then for each of the
    // two writers the first look sees the change and the second sees nothing.
    QCOMPARE(seen.join(QStringLiteral(" | ")), looks);
}

// Runs the tests without a GUI application object; the moc include supplies the meta-object code
// for this Q_OBJECT class, which is defined in the .cpp.
QTEST_GUILESS_MAIN(TestDatabaseLayer)
#include "tst_db.moc"
