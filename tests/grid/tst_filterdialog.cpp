/*
 * Tests TRxFilterDialog, which edits a TGridFilter as rows of column, comparison and value, plus a
 * choice between all and any of the conditions. The helpers fill rows the way a user would and
 * read back what the rows show. describe renders a filter through describeFilter with the grid's
 * titles, so results are compared as readable text. The tests cover building a filter from rows,
 * disabling the value for emptiness comparisons, and showing a given filter and returning it
 * unchanged. They also cover removing rows, the outcomes of a modal run and the Tab order.
 */
#include "common/dialogdriver.h"
#include "common/fixture.h"
#include "grid/trxfilterdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace dialogdriver;

namespace {

// Grid titles in column order; conditions name columns by index, 0 for Код and 1 for Наименование.
const QStringList GridTitles = { QStringLiteral("Код"), QStringLiteral("Наименование") };

// Comparison texts, chosen one by one in the test of which comparisons take a value.
const QStringList OperatorTexts = { QStringLiteral("содержит"), QStringLiteral("начинается с"),
                                    QStringLiteral("равно"),    QStringLiteral("не равно"),
                                    QStringLiteral("пусто"),    QStringLiteral("не пусто") };

// An empty filter reads нет условий rather than going through describeFilter.
QString describe(const TGridFilter &filter, const QStringList &titles)
{
    return filter.isEmpty() ? QStringLiteral("нет условий") : describeFilter(filter, titles);
}

// What the rows of the filter dialog show: column, comparison, and the value when it can be typed.
QString describeConditionRows(QDialog &dialog)
{
    const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
    const auto ops = shownWidgets<QComboBox>(&dialog, QStringLiteral("Сравнение"));
    const auto values = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение"));
    // Each row contributes one widget of each kind; unequal counts give a text that fails any
    // comparison, instead of indexing past the end of a list.
    if (columns.size() != ops.size() || columns.size() != values.size())
        return QStringLiteral("rows are incomplete");
    QStringList rows;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        rows << columns.at(i)->currentText() + QLatin1Char(' ') + ops.at(i)->currentText()
                + (values.at(i)->isEnabled() ? QStringLiteral(" [%1]").arg(values.at(i)->text()) : QString());
    }
    return rows.join(QStringLiteral("; "));
}

// Fills rows given as "column|comparison|value", adding rows as a user would.
bool fillConditions(QDialog &dialog, const QStringList &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The dialog opens with one row; each later row is added through its button before it is
        // filled.
        if (i > 0)
            click(&dialog, QStringLiteral("&Добавить условие"));
        // Each row string needs two bars; a trailing bar still yields an empty third word, so
        // words.at(2) exists.
        const QStringList words = rows.at(i).split(QLatin1Char('|'));
        const auto columns = shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец"));
        const auto ops = shownWidgets<QComboBox>(&dialog, QStringLiteral("Сравнение"));
        const auto values = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение"));
        // Exactly i + 1 rows must exist after adding, and both choices must match a listed item,
        // or filling fails.
        if (columns.size() != i + 1 || !chooseItem(columns.at(i), words.at(0)) || !chooseItem(ops.at(i), words.at(1)))
            return false;
        // An empty value is not typed, so the editor keeps whatever it held.
        if (!words.at(2).isEmpty())
            replaceText(values.at(i), words.at(2));
    }
    return true;
}

} // namespace

// Needed to use TGridFilter as a column type in the data tables below.
Q_DECLARE_METATYPE(TGridFilter)

class TestFilterDialog : public QObject
{
    Q_OBJECT

private slots:
    void shouldBuildFilterFromTheRows_data();
    void shouldBuildFilterFromTheRows();
    void shouldDisableValueForEmptinessComparisons();
    void shouldShowGivenFilterAndGiveItBack_data();
    void shouldShowGivenFilterAndGiveItBack();
    void shouldRemoveConditionRow();
    void shouldApplyClearOrCancelFilterFromModalRun_data();
    void shouldApplyClearOrCancelFilterFromModalRun();
    void shouldTabInReadingOrderAlsoThroughAddedRows();
};

void TestFilterDialog::shouldBuildFilterFromTheRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("anyOf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one condition") << QStringList { "Наименование|содержит|выращ" } << false
                                   << "Наименование содержит «выращ»";
    QTest::newRow("all of two conditions") << QStringList { "Наименование|содержит|выращ", "Код|начинается с|01" }
                                           << false << "Наименование содержит «выращ» И Код начинается с «01»";
    QTest::newRow("any of two conditions") << QStringList { "Наименование|содержит|выращ", "Код|начинается с|01" }
                                           << true << "Наименование содержит «выращ» ИЛИ Код начинается с «01»";
    // The равно row has no value and is dropped, leaving only the Код condition.
    QTest::newRow("condition without a value is left out")
        << QStringList { "Наименование|равно|", "Код|не равно|02" } << false << "Код не равно «02»";
    QTest::newRow("emptiness needs no value")
        << QStringList { "Наименование|пусто|", "Код|не пусто|" } << true << "Наименование пусто ИЛИ Код не пусто";
    QTest::newRow("Russian value kept as typed")
        << QStringList { "Наименование|равно|ЁРШИ И ЁЖИКИ" } << false << "Наименование равно «ЁРШИ И ЁЖИКИ»";
    // With every row dropped, the filter is empty.
    QTest::newRow("no value anywhere gives no filter") << QStringList { "Код|содержит|" } << false << "нет условий";
}

void TestFilterDialog::shouldBuildFilterFromTheRows()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, anyOf);
    QFETCH(QString, expected);

    TRxFilterDialog dialog(GridTitles, {});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Фильтр"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fillConditions(dialog, rows));
    if (anyOf)
        click(&dialog, QStringLiteral("&Любое из условий (ИЛИ)"));
    // Return pressed in the last row's column box closes the dialog, which must then report
    // Accepted.
    QTest::keyClick(shownWidgets<QComboBox>(&dialog, QStringLiteral("Столбец")).last(), Qt::Key_Return);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(describe(dialog.filter(), GridTitles), expected);
}

void TestFilterDialog::shouldDisableValueForEmptinessComparisons()
{
    TRxFilterDialog dialog(GridTitles, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *op = shownWidget<QComboBox>(&dialog, QStringLiteral("Сравнение"));
    auto *value = shownWidget<QLineEdit>(&dialog, QStringLiteral("Значение"));
    QVERIFY(op && value);
    // Typed while the first comparison, содержит, is selected.
    fixture::typeText(value, QStringLiteral("лес"));

    QStringList seen;
    for (const QString &text : OperatorTexts) {
        QVERIFY(chooseItem(op, text));
        seen << text + (value->isEnabled() ? QStringLiteral(": можно ввести") : QStringLiteral(": нельзя"));
    }
    QCOMPARE(seen.join(QStringLiteral(", ")),
             QStringLiteral("содержит: можно ввести, начинается с: можно ввести, равно: можно ввести, "
                            "не равно: можно ввести, пусто: нельзя, не пусто: нельзя"));
    // What was typed comes back when a comparison with a value is chosen again.
    QVERIFY(chooseItem(op, QStringLiteral("равно")));
    // The column was never changed, so the condition uses column 0, Код.
    QCOMPARE(describe(dialog.filter(), GridTitles), QStringLiteral("Код равно «лес»"));
}

void TestFilterDialog::shouldShowGivenFilterAndGiveItBack_data()
{
    QTest::addColumn<TGridFilter>("given");
    QTest::addColumn<QString>("rowsShown");

    // An empty filter still shows one blank row with the first column and the first comparison.
    QTest::newRow("no filter: one empty row") << TGridFilter {} << "Код содержит []";
    // The second member, false here, is matchAll, so the rows are joined by any; they show in the
    // given order.
    QTest::newRow("two conditions, any") << TGridFilter { { { 1, TFilterOperator::Contains, QStringLiteral("ёжик") },
                                                            { 0, TFilterOperator::StartsWith, QStringLiteral("03") } },
                                                          false }
                                         << "Наименование содержит [ёжик]; Код начинается с [03]";
    QTest::newRow("emptiness and inequality, all") << TGridFilter {
        { { 1, TFilterOperator::IsNotEmpty, QString() }, { 0, TFilterOperator::NotEquals, QStringLiteral("99") } }, true
    } << "Наименование не пусто; Код не равно [99]";
}

void TestFilterDialog::shouldShowGivenFilterAndGiveItBack()
{
    QFETCH(TGridFilter, given);
    QFETCH(QString, rowsShown);

    TRxFilterDialog dialog(GridTitles, given);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(describeConditionRows(dialog), rowsShown);
    auto *any = qobject_cast<QRadioButton *>(button(&dialog, QStringLiteral("&Любое из условий (ИЛИ)")));
    QVERIFY(any);
    // The any option is checked only for a non-empty filter whose matchAll is false.
    QCOMPARE(any->isChecked(), !given.isEmpty() && !given.matchAll);

    click(&dialog, QStringLiteral("&Применить"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Compared as text first for a readable failure, then with operator== so that every field must
    // round-trip.
    QCOMPARE(describe(dialog.filter(), GridTitles), describe(given, GridTitles));
    QVERIFY(dialog.filter() == given);
}

void TestFilterDialog::shouldRemoveConditionRow()
{
    TRxFilterDialog dialog(GridTitles,
                           { { { 1, TFilterOperator::Contains, QStringLiteral("лес") },
                               { 0, TFilterOperator::Equals, QStringLiteral("02") } },
                             false });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList seen;
    auto state = [&] {
        QStringList removable;
        // Each remove button shows as × when enabled and - when disabled.
        for (const QToolButton *remove : shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить условие")))
            removable << (remove->isEnabled() ? QStringLiteral("×") : QStringLiteral("-"));
        seen << describeConditionRows(dialog) + QStringLiteral(" | ") + removable.join(QLatin1Char(' '));
    };
    state();
    // Removing the first row leaves one row whose remove button is disabled, so the last row
    // cannot be removed; adding a row enables both again.
    QTest::mouseClick(shownWidgets<QToolButton>(&dialog, QStringLiteral("Удалить условие")).first(), Qt::LeftButton);
    state();
    click(&dialog, QStringLiteral("&Добавить условие"));
    state();

    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("Наименование содержит [лес]; Код равно [02] | × ×\n"
                            "Код равно [02] | -\n"
                            "Код равно [02]; Код содержит [] | × ×"));
    click(&dialog, QStringLiteral("&Применить"));
    // The added row has no value and is left out.
    QCOMPARE(describe(dialog.filter(), GridTitles), QStringLiteral("Код равно «02»"));
}

void TestFilterDialog::shouldApplyClearOrCancelFilterFromModalRun_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QString>("expectedFilter");

    // fillConditions overwrites the given first row and adds a second; the given filter's matchAll
    // of true joins them with И.
    QTest::newRow("Enter applies") << "enter" << int(QDialog::Accepted)
                                   << "Код равно «02» И Наименование содержит «лес»";
    // Очистить accepts the dialog with an empty filter.
    QTest::newRow("Очистить gives no filter") << "&Очистить" << int(QDialog::Accepted) << "нет условий";
    // The filter of a cancelled run is not checked, so its expected text is empty.
    QTest::newRow("Отмена cancels") << "Отмена" << int(QDialog::Rejected) << "";
    QTest::newRow("Escape cancels") << "escape" << int(QDialog::Rejected) << "";
}

void TestFilterDialog::shouldApplyClearOrCancelFilterFromModalRun()
{
    QFETCH(QString, action);
    QFETCH(int, expectedResult);
    QFETCH(QString, expectedFilter);

    TRxFilterDialog dialog(GridTitles, { { { 0, TFilterOperator::Equals, QStringLiteral("02") } }, true });
    const int result = execDriven(dialog, [&] {
        QVERIFY(
            fillConditions(dialog, { QStringLiteral("Код|равно|02"), QStringLiteral("Наименование|содержит|лес") }));
        QLineEdit *value = shownWidgets<QLineEdit>(&dialog, QStringLiteral("Значение")).last();
        // The action is a key name or a button text, handed to finish together with the last row's
        // value editor.
        finish(&dialog, value, action);
    });
    QCOMPARE(result, expectedResult);
    if (result == QDialog::Accepted)
        QCOMPARE(describe(dialog.filter(), GridTitles), expectedFilter);
}

void TestFilterDialog::shouldTabInReadingOrderAlsoThroughAddedRows()
{
    TRxFilterDialog filter(GridTitles, {});
    showAndActivate(filter);
    click(&filter, QStringLiteral("&Добавить условие"));
    // Thirteen stops from the first column box take in both rows in reading order, the add button
    // after the added row, then &Все условия (И) as the only radio option in the walk, and finally
    // the three buttons.
    QCOMPARE(tabWalk(shownWidgets<QComboBox>(&filter, QStringLiteral("Столбец")).first(), 13),
             QStringLiteral("Столбец, Сравнение, Значение, Удалить условие, Столбец, Сравнение, Значение, "
                            "Удалить условие, &Добавить условие, &Все условия (И), &Применить, &Очистить, Отмена"));
}

QTEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
