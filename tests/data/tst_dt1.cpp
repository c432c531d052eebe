/*
 * Tests the data module TData1 over a classifier table: its calculated field that joins code and
 * name with " - ", the fields and links it declares, and that the calculation holds on each of a
 * thousand rows. The tests that read data build a database file in a temporary directory, point
 * the connection at it, connect and open the table in that order, then read field values from the
 * current row.
 */
#include "data/dt1.h"
#include "common/fixture.h"

#include <QTemporaryDir>
#include <QTest>

class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void shouldJoinCodeAndNameExactly_data();
    void shouldJoinCodeAndNameExactly();
    void shouldDeclareTheClassifierFields();
    void shouldCalculateForEveryRowOfTheTable();
};

void TestDataModule::shouldJoinCodeAndNameExactly_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("ordinary") << QVariant(QStringLiteral("62.01"))
                              << QVariant(QStringLiteral("Разработка компьютерного программного обеспечения"))
                              << QVariant(QStringLiteral("62.01 - Разработка компьютерного программного обеспечения"));
    // Blanks on either side are kept: " A " + " - " + "  имя  " gives " A  -   имя  ", so the join
    // trims nothing.
    QTest::newRow("blanks kept") << QVariant(QStringLiteral(" A ")) << QVariant(QStringLiteral("  имя  "))
                                 << QVariant(QStringLiteral(" A  -   имя  "));
    // Empty but non-null strings still join, giving the separator alone, unlike the null rows
    // below.
    QTest::newRow("empty parts") << QVariant(QString(QLatin1String(""))) << QVariant(QString(QLatin1String("")))
                                 << QVariant(QStringLiteral(" - "));
    // A null code or a null name makes the whole calculated value null.
    QTest::newRow("no code") << QVariant() << QVariant(QStringLiteral("имя")) << QVariant();
    QTest::newRow("no name") << QVariant(QStringLiteral("01")) << QVariant() << QVariant();
}

void TestDataModule::shouldJoinCodeAndNameExactly()
{
    QFETCH(QVariant, code);
    QFETCH(QVariant, name);
    QFETCH(QVariant, expected);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.db"));
    fixture::createClassifier(file, { { 1, code, name } });
    TData1 data;
    data.ZConnectionDict->setDatabase(file);
    data.ZConnectionDict->Connect();
    data.ZTableCODEVDT->Open();

    const QVariant cname = data.ZTableCODEVDTCNAME1->value();
    // Null-ness is checked on its own because toString() turns a null value into an empty string
    // and would not tell the two apart.
    QCOMPARE(cname.isNull(), expected.isNull());
    QCOMPARE(cname.toString(), expected.toString());
    // Looking the field up by its lowercase name must return the very field object declared as
    // CNAME.
    QCOMPARE(data.ZTableCODEVDT->FieldByName(QStringLiteral("cname")), data.ZTableCODEVDTCNAME1);
}

void TestDataModule::shouldDeclareTheClassifierFields()
{
    TData1 data;
    QStringList fields;
    // Each field is written as name:index:displayWidth, in the table's field order.
    for (const TField *field : data.ZTableCODEVDT->fields())
        fields << QStringLiteral("%1:%2:%3").arg(field->fieldName()).arg(field->index()).arg(field->displayWidth());
    QCOMPARE(fields.join(QLatin1Char(' ')), QStringLiteral("id:0:10 CODE:1:32 NAME:2:2000 CNAME:3:2015"));
    QCOMPARE(data.ZTableCODEVDT->tableName(), QStringLiteral("CODEVDT"));
    QCOMPARE(data.DatasourceCODEVDT->dataSet(), data.ZTableCODEVDT);
    QCOMPARE(data.ZReadOnlyQueryFind->connection(), data.ZConnectionDict);
    // Building the module does not connect; tests that read rows connect themselves.
    QVERIFY(!data.ZConnectionDict->Connected());
}

void TestDataModule::shouldCalculateForEveryRowOfTheTable()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.db"));
    QList<fixture::Entry> entries;
    // Codes are i/10 and i%10, so row 123 gets "12.3" and row 10 gets "1.0"; each row's code is
    // different.
    for (int i = 1; i <= 1000; ++i)
        entries.append({ i, QStringLiteral("%1.%2").arg(i / 10).arg(i % 10), QStringLiteral("Вид %1").arg(i) });
    fixture::createClassifier(file, entries);
    TData1 data;
    data.ZConnectionDict->setDatabase(file);
    data.ZConnectionDict->Connect();
    data.ZTableCODEVDT->Open();

    int checked = 0;
    // The loop walks from First() until Eof(), checking the calculated field on whichever row is
    // current.
    for (data.ZTableCODEVDT->First(); !data.ZTableCODEVDT->Eof(); data.ZTableCODEVDT->Next()) {
        const QString expected =
            data.ZTableCODEVDTCODE->asString() + QStringLiteral(" - ") + data.ZTableCODEVDTNAME->asString();
        QCOMPARE(data.ZTableCODEVDTCNAME1->asString(), expected);
        ++checked;
    }
    // The count proves that the walk reached every one of the thousand rows and did not stop
    // early.
    QCOMPARE(checked, entries.size());
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_dt1.moc"
