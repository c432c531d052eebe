/*
 * Drives the sort dialog through the dialog driver's helpers and checks the sort keys it builds.
 * describe() turns keys into readable text, with a column title and an arrow per key.
 * describeSortRows() lists each level's column and what its box offers. The tests build keys level
 * by level and check that a column used by one level is not offered by another. They check that
 * given keys are shown and handed back with repeated or unknown columns dropped. They also check
 * that each way of closing the modal dialog gives the right result and keys, and that Tab moves in
 * reading order.
 */
#include "common/dialogdriver.h"
#include "grid/trxsortdialog.h"

#include <QComboBox>
#include <QTest>
#include <QToolButton>

using namespace dialogdriver;

namespace {

// Two titles for the modal test, and three for the others so that three levels can be built.
const QStringList GridTitles = { QStringLiteral("Код"), QStringLiteral("Наименование") };
const QStringList ThreeTitles = { QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Раздел") };

QString describe(const QList<TSortKey> &keys, const QStringList &titles)
{
    // No keys reads as the original order.
    if (keys.isEmpty())
        return QStringLiteral("исходный порядок");
    QStringList words;
    for (const TSortKey &key : keys)
        words << titles.value(key.column, QStringLiteral("?"))
                + (key.descending ? QStringLiteral(" ↓") : QStringLiteral(" ↑"));
    return words.join(QStringLiteral(", "));
}

// Each level's column with the columns it offers, and whether another level can be added.
QString describeSortRows(QDialog &dialog)
{
    QStringList rows;
    for (const QComboBox *column : shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")))
        rows << column->currentText() + QStringLiteral(" {") + itemTexts(column).join(QLatin1Char(','))
                + QLatin1Char('}');
    const QAbstractButton *add = button(&dialog, QStringLiteral("&Добавить уровень"));
    // The note is added only while the add button exists and is enabled, which is no longer so
    // once all three columns have a level.
    return rows.join(QStringLiteral("; ")) + (add && add->isEnabled() ? QStringLiteral("; можно добавить") : QString());
}

bool fillLevels(QDialog &dialog, const QStringList &rows)
{
    // Each row is "column|direction". The dialog already shows one level, so a level is added
    // before every row but the first. The function fails when there are not exactly i + 1 column
    // boxes or an item cannot be chosen.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            click(&dialog, QStringLiteral("&Добавить уровень"));
        const QStringList words = rows.at(i).split(QLatin1Char('|'));
        const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
        const auto directions = shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление"));
        if (columns.size() != i + 1 || !chooseItem(columns.at(i), words.at(0))
            || !chooseItem(directions.at(i), words.at(1)))
            return false;
    }
    return true;
}

} // namespace

// Lets QList<TSortKey> serve as a column of test data.
Q_DECLARE_METATYPE(QList<TSortKey>)

class TestSortDialog : public QObject
{
    Q_OBJECT

private slots:
    void shouldBuildSortKeysThroughTheRows_data();
    void shouldBuildSortKeysThroughTheRows();
    void shouldOfferEachColumnOnce();
    void shouldShowGivenSortKeysAndGiveThemBack_data();
    void shouldShowGivenSortKeysAndGiveThemBack();
    void shouldSortRestoreOrCancelFromModalRun_data();
    void shouldSortRestoreOrCancelFromModalRun();
    void shouldTabInReadingOrderAlsoThroughAddedRows();
};

void TestSortDialog::shouldBuildSortKeysThroughTheRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one level descending") << QStringList { "Наименование|по убыванию" } << "Наименование ↓";
    QTest::newRow("two levels") << QStringList { "Раздел|по возрастанию", "Код|по убыванию" } << "Раздел ↑, Код ↓";
    QTest::newRow("every column") << QStringList { "Раздел|по убыванию", "Наименование|по возрастанию",
                                                   "Код|по убыванию" }
                                  << "Раздел ↓, Наименование ↑, Код ↓";
}

void TestSortDialog::shouldBuildSortKeysThroughTheRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);

    TRxSortDialog dialog(ThreeTitles, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Сортировка"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fillLevels(dialog, rows));
    // Return in the last direction box accepts the dialog.
    QTest::keyClick(shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление")).last(), Qt::Key_Return);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), expected);
}

void TestSortDialog::shouldOfferEachColumnOnce()
{
    // Starts with one level sorting column 1 ascending.
    TRxSortDialog dialog(ThreeTitles, { { 1, false } });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList seen;
    auto state = [&] { seen << describeSortRows(dialog); };

    state();
    click(&dialog, QStringLiteral("&Добавить уровень"));
    state();
    QVERIFY(chooseItem(shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")).last(), QStringLiteral("Раздел")));
    state();
    click(&dialog, QStringLiteral("&Добавить уровень"));
    state();
    QTest::mouseClick(shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить уровень")).first(), Qt::LeftButton);
    state();

    // Each added level takes the first free column, each box offers its own column and the free
    // ones, and with all three used the add button is off. Removing the first level frees
    // "Наименование" for the two levels left.
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("Наименование {Код,Наименование,Раздел}; можно добавить\n"
                            "Наименование {Наименование,Раздел}; Код {Код,Раздел}; можно добавить\n"
                            "Наименование {Код,Наименование}; Раздел {Код,Раздел}; можно добавить\n"
                            "Наименование {Наименование}; Раздел {Раздел}; Код {Код}\n"
                            "Раздел {Наименование,Раздел}; Код {Код,Наименование}; можно добавить"));
    // The removed level's key is gone, and the added levels kept their default ascending
    // direction.
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), QStringLiteral("Раздел ↑, Код ↑"));
}

void TestSortDialog::shouldShowGivenSortKeysAndGiveThemBack_data()
{
    QTest::addColumn<QList<TSortKey>>("given");
    QTest::addColumn<QString>("expected");

    // With no keys, the dialog shows one level on the first column. A repeated column keeps its
    // first key, and column 7 is past the three titles, so only "Наименование ↓" is left.
    QTest::newRow("no keys: first column ascending") << QList<TSortKey> {} << "Код ↑";
    QTest::newRow("two keys") << QList<TSortKey> { { 2, true }, { 0, false } } << "Раздел ↓, Код ↑";
    QTest::newRow("a repeated or unknown column is dropped")
        << QList<TSortKey> { { 1, true }, { 1, false }, { 7, false } } << "Наименование ↓";
}

void TestSortDialog::shouldShowGivenSortKeysAndGiveThemBack()
{
    QFETCH(QList<TSortKey>, given);
    QFETCH(QString, expected);

    TRxSortDialog dialog(ThreeTitles, given);
    QCOMPARE(describe(dialog.sortKeys(), ThreeTitles), expected);
}

void TestSortDialog::shouldSortRestoreOrCancelFromModalRun_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QString>("expectedKeys");

    QTest::newRow("Enter sorts") << "enter" << int(QDialog::Accepted) << "Наименование ↓, Код ↑";
    QTest::newRow("Сортировать sorts") << "&Сортировать" << int(QDialog::Accepted) << "Наименование ↓, Код ↑";
    QTest::newRow("Исходный порядок gives no keys")
        << "&Исходный порядок" << int(QDialog::Accepted) << "исходный порядок";
    QTest::newRow("Отмена cancels") << "Отмена" << int(QDialog::Rejected) << "";
    QTest::newRow("Escape cancels") << "escape" << int(QDialog::Rejected) << "";
}

void TestSortDialog::shouldSortRestoreOrCancelFromModalRun()
{
    QFETCH(QString, action);
    QFETCH(int, expectedResult);
    QFETCH(QString, expectedKeys);

    // fillLevels replaces the starting key: it sets the first level to Наименование and adds a
    // second.
    TRxSortDialog dialog(GridTitles, { { 0, true } });
    const int result = execDriven(dialog, [&] {
        QVERIFY(
            fillLevels(dialog, { QStringLiteral("Наименование|по убыванию"), QStringLiteral("Код|по возрастанию") }));
        QComboBox *direction = shownWidgets<QComboBox>(&dialog, QStringLiteral("Направление")).last();
        // The action is a key name or a button's text, handed to finish() with the last direction
        // box.
        finish(&dialog, direction, action);
    });
    QCOMPARE(result, expectedResult);
    // Keys are checked only when the dialog is accepted; the restore button accepts with no keys.
    if (result == QDialog::Accepted)
        QCOMPARE(describe(dialog.sortKeys(), GridTitles), expectedKeys);
}

void TestSortDialog::shouldTabInReadingOrderAlsoThroughAddedRows()
{
    TRxSortDialog sort(ThreeTitles, {});
    showAndActivate(sort);
    click(&sort, QStringLiteral("&Добавить уровень"));
    // Ten steps of Tab from the first column box must cross both levels row by row, then the
    // buttons in reading order.
    QCOMPARE(tabWalk(shownWidgets<QComboBox>(&sort, QStringLiteral("Столбец")).first(), 10),
             QStringLiteral("Столбец, Направление, Удалить уровень, Столбец, Направление, Удалить уровень, "
                            "&Добавить уровень, &Сортировать, &Исходный порядок, Отмена"));
}

QTEST_MAIN(TestSortDialog)
#include "tst_sortdialog.moc"
