// A large table while its rows are still being read: its size, its last row and any row by id are
// known long before every row has come, and reading stops at the memory it may take.

#include "common/fixture.h"
#include "core/apperror.h"
#include "db/engineactivity.h"
#include "db/zconnection.h"
#include "db/zerror.h"
#include "db/zquery.h"
#include "db/ztable.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <sqlite3.h>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using fixture::Entry;

namespace {

constexpr int LargeRows = 100000;

// The table's statements for reading out of order, as the dataset has them.
class SeekingTable : public TZTable
{
public:
    using TZTable::seekStatements;
};

QString nameOf(int i)
{
    return QStringLiteral("Наименование вида деятельности номер %1").arg(i);
}

// Rows 1..count with ids as given, codes and names that tell the row.
QList<Entry> rows(int count, const std::function<QVariant(int)> &idOf)
{
    QList<Entry> entries;
    entries.reserve(count);
    for (int i = 1; i <= count; ++i)
        entries.append({ idOf(i), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), nameOf(i) });
    return entries;
}

// Errors that reach the application-wide handler, as the user would see them.
class SeenErrors
{
public:
    SeenErrors()
    {
        m_previous =
            apperror::setHandler([this](std::exception_ptr error) { m_messages << apperror::messageOf(error); });
    }
    ~SeenErrors() { apperror::setHandler(m_previous); }
    [[nodiscard]] const QStringList &messages() const { return m_messages; }

private:
    apperror::Handler m_previous;
    QStringList m_messages;
};

} // namespace

class TestTableLoading : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldKnowTheLastRowBeforeTheRowsCome();
    void shouldReadAnyRowWhileRowsCome();
    void shouldTakeUpAReadingStoppedByTheUser();
    void shouldShowRowsOfOneStateOnly_data();
    void shouldShowRowsOfOneStateOnly();
    void shouldLocateByIdWhileRowsCome_data();
    void shouldLocateByIdWhileRowsCome();
    void shouldTakeOverRowIdsOnlyFromTheStateItReads_data();
    void shouldTakeOverRowIdsOnlyFromTheStateItReads();
    void shouldReadTablesWithoutUsableRowIds_data();
    void shouldReadTablesWithoutUsableRowIds();
    void shouldStopReadingAtTheMemoryBudget();
    void shouldRefuseAQueryResultOverTheBudget();
    void shouldReportProgressWhileCountingATable();

private:
    void
    open(const QList<Entry> &entries,
         const QString &create = QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)"));
    [[nodiscard]] QString at(int row) const;
    [[nodiscard]] QString current() const { return at(m_table->RecNo()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TZConnection> m_connection;
    std::unique_ptr<TZTable> m_table;
};

void TestTableLoading::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_connection = std::make_unique<TZConnection>();
    m_table = std::make_unique<TZTable>();
    m_table->setConnection(m_connection.get());
    m_table->setTableName(QStringLiteral("CODEVDT"));
    m_table->addField(QStringLiteral("id"), TFieldType::ftInteger);
    m_table->addField(QStringLiteral("CODE"), TFieldType::ftString);
    m_table->addField(QStringLiteral("NAME"), TFieldType::ftString);
}

void TestTableLoading::cleanup()
{
    m_table.reset();
    m_connection.reset();
    m_dir.reset();
}

void TestTableLoading::open(const QList<Entry> &entries, const QString &create)
{
    const QString path = m_dir->filePath(QStringLiteral("t.db"));
    fixture::createClassifier(path, entries, create);
    m_connection->setDatabase(path);
    m_connection->Connect();
    m_table->Open();
}

QString TestTableLoading::at(int row) const
{
    return m_table->value(row, m_table->FieldByName(QStringLiteral("id"))).toString() + QLatin1Char('|')
        + m_table->value(row, m_table->FieldByName(QStringLiteral("CODE"))).toString() + QLatin1Char('|')
        + m_table->value(row, m_table->FieldByName(QStringLiteral("NAME"))).toString();
}

void TestTableLoading::shouldKnowTheLastRowBeforeTheRowsCome()
{
    // Given a table whose rows have not come yet beyond the first screen
    open(rows(LargeRows, [](int i) { return i; }));
    QVERIFY(m_table->loading());
    QVERIFY(!m_table->recordCountKnown());
    QVERIFY(m_table->RecordCount() < LargeRows);
    QSignalSpy appended(m_table.get(), &TDataSet::rowsAppended);

    // When the user goes to the end at once
    m_table->Last();

    // Then it is the table's true last row, and the size is known, with the rows still to come
    QCOMPARE(m_table->RecNo(), LargeRows - 1);
    QCOMPARE(current(),
             QStringLiteral("%1|%2|%3").arg(LargeRows).arg(LargeRows, 6, 10, QLatin1Char('0')).arg(nameOf(LargeRows)));
    QVERIFY(m_table->Eof());
    QCOMPARE(m_table->RecordCount(), LargeRows);
    QVERIFY(m_table->recordCountKnown());
    QVERIFY(m_table->fetchedCount() < LargeRows);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(appended.first().at(1).toInt(), LargeRows - 1);

    // And once every row has come, the rows read out of order are the same
    QTRY_VERIFY_WITH_TIMEOUT(m_table->fetchedAll(), 30000);
    QCOMPARE(m_table->RecordCount(), LargeRows);
    QCOMPARE(current(),
             QStringLiteral("%1|%2|%3").arg(LargeRows).arg(LargeRows, 6, 10, QLatin1Char('0')).arg(nameOf(LargeRows)));
}

void TestTableLoading::shouldReadAnyRowWhileRowsCome()
{
    open(rows(LargeRows, [](int i) { return i; }));
    const auto expected = [](int row) {
        return QStringLiteral("%1|%2|%3").arg(row + 1).arg(row + 1, 6, 10, QLatin1Char('0')).arg(nameOf(row + 1));
    };

    // Rows far from those that have come read as they are: counted from the nearer end while the
    // row ids are still to come, then by row id
    m_table->Last();
    QVERIFY(m_table->loading());
    for (const int row : { 50000, 50001, 49999, 99998, 1000, 70123 })
        QCOMPARE(at(row), expected(row));
    QVERIFY(m_table->Locate(QStringLiteral("id"), 5)); // reads every row id
    for (const int row : { 30000, 65000, 98765, 99999 })
        QCOMPARE(at(row), expected(row));
    m_table->setRecNo(70000);
    QCOMPARE(m_table->RecNo(), 70000);
    m_table->Prior();
    QCOMPARE(current(), QStringLiteral("70000|070000|%1").arg(nameOf(70000)));
    QVERIFY(m_table->fetchedCount() < 70000);
}

void TestTableLoading::shouldTakeUpAReadingStoppedByTheUser()
{
    // Given a large table whose rows still come, and a user who stops long work at once
    open(rows(4 * LargeRows, [](int i) { return i; }));
    QVERIFY(m_table->loading());
    class Stopping : public LongWorkObserver
    {
    public:
        bool progress(const QString &, bool, qint64) override { return true; }
        void finished() override {}
    } stopping;
    EngineActivity::instance().setLongWorkObserver(&stopping);
    const auto uninstall = qScopeGuard([] { EngineActivity::instance().setLongWorkObserver(nullptr); });

    // When reading every row at once is stopped
    QVERIFY_THROWS_EXCEPTION(apperror::Cancelled, m_table->fetchAll());
    EngineActivity::instance().setLongWorkObserver(nullptr);

    // Then the reading pauses and takes up again: no row is dropped, every row comes, and the
    // table does not say it stopped short
    QVERIFY(m_table->loading());
    QTRY_VERIFY_WITH_TIMEOUT(m_table->fetchedAll(), 60000);
    QCOMPARE(m_table->RecordCount(), 4 * LargeRows);
    QCOMPARE(at(4 * LargeRows - 1),
             QStringLiteral("%1|%2|%3")
                 .arg(4 * LargeRows)
                 .arg(4 * LargeRows, 6, 10, QLatin1Char('0'))
                 .arg(nameOf(4 * LargeRows)));
    QVERIFY(!m_table->truncated());
}

void TestTableLoading::shouldShowRowsOfOneStateOnly_data()
{
    QTest::addColumn<bool>("everyRowIdKnown");

    QTest::newRow("rows counted from an end") << false;
    QTest::newRow("rows by row id") << true;
}

void TestTableLoading::shouldShowRowsOfOneStateOnly()
{
    QFETCH(bool, everyRowIdKnown);

    // Given a table whose rows far from the first screen are read a window at a time, one window
    // of them read already
    open(rows(LargeRows, [](int i) { return i; }));
    m_table->Last();
    if (everyRowIdKnown)
        QVERIFY(m_table->Locate(QStringLiteral("id"), 5));
    QVERIFY(m_table->loading());
    QCOMPARE(at(60000), QStringLiteral("60001|060001|%1").arg(nameOf(60001)));
    QSignalSpy changed(m_table.get(), &TDataSet::sourceChanged);

    // When another program changes every name, and a row of a window not read yet is asked for
    fixture::execute(m_connection->database(), { QStringLiteral("UPDATE CODEVDT SET NAME = 'NEW ' || NAME") });
    const QString far = at(80000);

    // Then nothing of the new state shows beside the rows of the old: the row shows empty until
    // the table is read again, and the change is reported so that it is
    QVERIFY2(!far.contains(QLatin1String("NEW")), qPrintable(far));
    QCOMPARE(at(60000), QStringLiteral("60001|060001|%1").arg(nameOf(60001)));
    QTRY_VERIFY(changed.count() > 0);
}

void TestTableLoading::shouldLocateByIdWhileRowsCome_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("idStep");
    QTest::addColumn<bool>("idIsRowId");

    const QString key = QStringLiteral("CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)");
    const QString column = QStringLiteral("CREATE TABLE CODEVDT (id INTEGER, CODE TEXT, NAME TEXT)");
    QTest::newRow("id is the row id") << key << 2 << true;
    QTest::newRow("id is a column equal to the row id") << column << 1 << true;
    // Then every row must be read to find it, but it is found all the same
    QTest::newRow("id is a column of its own") << column << 2 << false;
}

void TestTableLoading::shouldLocateByIdWhileRowsCome()
{
    QFETCH(QString, create);
    QFETCH(int, idStep);
    QFETCH(bool, idIsRowId);
    open(rows(LargeRows, [idStep](int i) { return i * idStep; }), create);
    QVERIFY(m_table->loading());

    QVERIFY(m_table->Locate(QStringLiteral("ID"), 77777 * idStep));
    QCOMPARE(m_table->RecNo(), 77776);
    QCOMPARE(current(), QStringLiteral("%1|077777|%2").arg(77777 * idStep).arg(nameOf(77777)));
    QCOMPARE(m_table->fetchedCount() < LargeRows, idIsRowId);
    QVERIFY(!m_table->Locate(QStringLiteral("ID"), -5));
    QCOMPARE(m_table->RecNo(), 77776);
}

void TestTableLoading::shouldTakeOverRowIdsOnlyFromTheStateItReads_data()
{
    QTest::addColumn<bool>("changedBetween");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<int>("rowOf900");

    QTest::newRow("the same state") << false << true << 899;
    // Taken over, the row ids of the state before would put id 900 one row too far
    QTest::newRow("a row deleted in between") << true << false << 898;
}

void TestTableLoading::shouldTakeOverRowIdsOnlyFromTheStateItReads()
{
    QFETCH(bool, changedBetween);
    QFETCH(bool, takenOver);
    QFETCH(int, rowOf900);

    // Given every row id of a table, read by another dataset of it on the same connection
    open(rows(1000, [](int i) { return i; }));
    TZTable other;
    other.setConnection(m_connection.get());
    other.setTableName(QStringLiteral("CODEVDT"));
    for (const TField *field : m_table->fields())
        other.addField(field->fieldName(), field->dataType());
    other.Open();
    QVERIFY(other.readRowIds(true));
    TDataSet::RowIds rowIds = other.takeRowIds();
    QVERIFY(!other.Active());
    if (changedBetween)
        fixture::execute(m_dir->filePath(QStringLiteral("t.db")),
                         { QStringLiteral("DELETE FROM CODEVDT WHERE id = 5") });

    // When the table is opened again and offered them
    m_table->Close();
    m_table->Open();
    m_table->adoptRowIds(std::move(rowIds));

    // Then it takes them over only if they are of the state it reads, and finds rows right
    QCOMPARE(m_table->recordCountKnown(), takenOver);
    QVERIFY(m_table->Locate(QStringLiteral("id"), 900));
    QCOMPARE(m_table->RecNo(), rowOf900);
    QCOMPARE(current(), QStringLiteral("900|000900|%1").arg(nameOf(900)));
}

void TestTableLoading::shouldReadTablesWithoutUsableRowIds_data()
{
    QTest::addColumn<QString>("create");
    QTest::newRow("without rowid")
        << "CREATE TABLE CODEVDT (id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT) WITHOUT ROWID";
    QTest::newRow("a column named rowid")
        << "CREATE TABLE CODEVDT (rowid INTEGER, id INTEGER PRIMARY KEY, CODE TEXT, NAME TEXT)";
    QTest::newRow("columns named by every name of the row id")
        << "CREATE TABLE CODEVDT (rowid INTEGER, _rowid_ INTEGER, oid INTEGER, id INTEGER, CODE TEXT, NAME TEXT)";
}

void TestTableLoading::shouldReadTablesWithoutUsableRowIds()
{
    QFETCH(QString, create);
    // Ids in descending order: the table's own order is by its key, not by the id
    open(rows(5000, [](int i) { return 10000 - i; }), create);

    m_table->Last();
    QCOMPARE(m_table->RecordCount(), 5000);
    QCOMPARE(m_table->RecNo(), 4999);
    QVERIFY(m_table->Locate(QStringLiteral("id"), 9000));
    QCOMPARE(m_table->FieldByName(QStringLiteral("id"))->value().toInt(), 9000);
    m_table->First();
    const int firstId = m_table->FieldByName(QStringLiteral("id"))->value().toInt();
    // A table keyed by its id keeps its rows in id order; any other in the order they were written
    QCOMPARE(firstId, create.contains(QLatin1String("PRIMARY KEY")) ? 5000 : 9999);
}

void TestTableLoading::shouldStopReadingAtTheMemoryBudget()
{
    // Given rows that take far more than the rows may
    SeenErrors errors;
    m_table->setMemoryBudget(2 << 20);
    open(rows(LargeRows, [](int i) { return i; }));

    // When reading goes on until it stops
    QTRY_VERIFY_WITH_TIMEOUT(!m_table->loading(), 30000);

    // Then the user is told how many rows are shown, and those rows work
    QCOMPARE(errors.messages().join(QLatin1Char(' ')), errors.messages().value(0));
    QCOMPARE(errors.messages().size(), 1);
    const int shown = m_table->RecordCount();
    QVERIFY2(shown > 200 && shown < LargeRows, qPrintable(QString::number(shown) + errors.messages().value(0)));
    QVERIFY(m_table->truncated());
    QCOMPARE(errors.messages().first(),
             QStringLiteral("Не удалось прочитать таблицу «CODEVDT» из базы данных «%1».\n"
                            "Не хватает памяти, чтобы прочитать все %2 строк: показаны первые %3.")
                 .arg(m_dir->filePath(QStringLiteral("t.db")))
                 .arg(LargeRows)
                 .arg(shown));
    m_table->Last();
    QCOMPARE(m_table->RecNo(), shown - 1);
    QCOMPARE(current(), QStringLiteral("%1|%2|%3").arg(shown).arg(shown, 6, 10, QLatin1Char('0')).arg(nameOf(shown)));
    QVERIFY(m_table->Locate(QStringLiteral("id"), 100));
    QVERIFY(!m_table->Locate(QStringLiteral("id"), shown + 1));
    QVERIFY(m_table->storeBytes() < (3 << 20));
}

void TestTableLoading::shouldRefuseAQueryResultOverTheBudget()
{
    open(rows(20000, [](int i) { return i; }));
    TZReadOnlyQuery query;
    query.setConnection(m_connection.get());
    query.setMemoryBudget(1 << 20);
    query.setSQL(QStringLiteral("SELECT ID, NAME FROM CODEVDT ORDER BY CODE"));
    try {
        query.Open();
        QFAIL("no error");
    } catch (const EZDatabaseError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Не хватает памяти, чтобы прочитать весь результат.")),
                 qPrintable(error.message()));
    }
    QVERIFY(!query.Active());
    // The connection goes on working
    query.setMemoryBudget(0);
    query.Open();
    QCOMPARE(query.RecordCount(), 20000);
}

void TestTableLoading::shouldReportProgressWhileCountingATable()
{
    // Counting a large table at once (Ctrl+End while rows still come) must let the window paint:
    // the engine calls the progress handler only while the statement runs row by row
    fixture::createClassifier(m_dir->filePath(QStringLiteral("t.db")), rows(LargeRows, [](int i) { return i; }));
    m_connection->setDatabase(m_dir->filePath(QStringLiteral("t.db")));
    m_connection->Connect();
    SeekingTable table;
    table.setConnection(m_connection.get());
    table.setTableName(QStringLiteral("CODEVDT"));
    table.Open();
    const QByteArray count = table.seekStatements({}).count;
    table.Close();
    QVERIFY(!count.isEmpty());

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_dir->filePath(QStringLiteral("t.db"))).constData(), &db,
                             SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    int reports = 0;
    sqlite3_progress_handler(
        db, 1000, [](void *counter) { return ++*static_cast<int *>(counter), 0; }, &reports);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, count.constData(), -1, &statement, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int64(statement, 0), qint64(LargeRows));
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    QVERIFY2(reports > 10, qPrintable(QString::number(reports)));
}

QTEST_GUILESS_MAIN(TestTableLoading)
#include "tst_tableloading.moc"
