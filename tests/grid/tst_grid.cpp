/*
 * Exercises the data grid through a GridFixture holding a classifier table, the grid and the
 * source between them. The tests cover shortcuts that open tool dialogs, filtering and sorting by
 * API and by dialog, the quick filter, row marks, copying and fitting column widths. openGrid
 * builds a fresh fixture per test and keeps raw pointers to its table and grid. cleanup clears
 * those pointers before releasing the fixture that owns what they point to. The last test compares
 * classifier dumps to show that keys and view settings leave the entries unchanged.
 */
#include "common/dialogdriver.h"
#include "common/gridfixture.h"
#include "grid/tdbgridmodel.h"
#include "grid/tfilterheader.h"
#include "grid/trxdbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

using namespace dialogdriver;
using fixture::Entry;

namespace {

// Ids run from 1. The code is id/100 and id%100 as two-digit parts, so 7 gives 00.07 and 123 gives
// 01.23. Every seventh id gets a Выращивание name, so 30 rows hold growing rows 00.07, 00.14,
// 00.21 and 00.28.
QList<Entry> manyRows(int count)
{
    QList<Entry> rows;
    for (int i = 1; i <= count; ++i)
        rows.append(
            { i, QStringLiteral("%1.%2").arg(i / 100, 2, 10, QLatin1Char('0')).arg(i % 100, 2, 10, QLatin1Char('0')),
              i % 7 == 0 ? QStringLiteral("Выращивание культуры %1").arg(i) : QStringLiteral("Прочее %1").arg(i) });
    return rows;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void shouldOpenEachDialogByItsShortcut_data();
    void shouldOpenEachDialogByItsShortcut();
    void shouldNotReachToolWhoseOptionIsOff_data();
    void shouldNotReachToolWhoseOptionIsOff();

    void shouldFollowTheSourceToAnotherDataSetAndLetItGo();
    void shouldFilterForNavigatorAndLocate();
    void shouldSortAndGoBackToTableOrder();
    void shouldFilterWhileTypingAndLiftItOnHide();
    void shouldApplyFilterAndSortChosenInTheirDialogs();
    void shouldHideAndMoveColumnsChosenInTheirDialog();

    void shouldMarkEveryRowNotOnlyThoseOnScreen();
    void shouldInvertMarksWithEitherAsteriskKey_data();
    void shouldInvertMarksWithEitherAsteriskKey();
    void shouldCopyMarkedRowsOrCurrentRow();
    void shouldFitColumnWidthsToContent();
    void shouldLeaveEveryEntryAsItIs();

private:
    void openGrid(const QList<Entry> &rows);
    [[nodiscard]] QString markedCodes() const { return m_fixture->markedCodes(); }
    [[nodiscard]] QString visibleCodes() const { return m_fixture->codes(); }

    // Owns the table and grid of the current test; m_table and m_grid point into it and hold only
    // until cleanup or the next openGrid.
    std::unique_ptr<GridFixture> m_fixture;
    TZTable *m_table = nullptr;
    TRxDBGrid *m_grid = nullptr;
};

void TestGrid::cleanup()
{
    m_grid = nullptr;
    m_table = nullptr;
    m_fixture.reset();
}

void TestGrid::openGrid(const QList<Entry> &rows)
{
    m_fixture = std::make_unique<GridFixture>(rows);
    m_table = &m_fixture->table();
    m_grid = m_fixture->grid();
}

void TestGrid::shouldOpenEachDialogByItsShortcut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << "TRxFindDialog";
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << "TRxColumnsDialog";
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << "TRxFilterDialog";
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << "TRxSortDialog";
}

void TestGrid::shouldOpenEachDialogByItsShortcut()
{
    QFETCH(int, key);
    QFETCH(QString, dialog);
    openGrid(manyRows(20));
    // dialogOpenedBy gives the class name of the dialog the key opened, or an empty string when
    // none opened.
    QCOMPARE(dialogOpenedBy(m_grid, Qt::Key(key), Qt::ControlModifier), dialog);
    // A closed dataset offers no tools
    m_table->Close();
    QCOMPARE(dialogOpenedBy(m_grid, Qt::Key(key), Qt::ControlModifier), QString());
}

void TestGrid::shouldNotReachToolWhoseOptionIsOff_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("key");
    QTest::newRow("find dialog") << int(rdgAllowDialogFind) << int(Qt::Key_F);
    QTest::newRow("column chooser") << int(rdgAllowColumnsForm) << int(Qt::Key_W);
    QTest::newRow("quick filter") << int(rdgAllowQuickFilter) << int(Qt::Key_Q);
}

void TestGrid::shouldNotReachToolWhoseOptionIsOff()
{
    QFETCH(int, option);
    QFETCH(int, key);
    openGrid(manyRows(20));
    // Clears only this option's bit, leaving the others on.
    m_grid->setOptionsRx(m_grid->optionsRx() & ~TRxDBGridOptions(option));

    QCOMPARE(dialogOpenedBy(m_grid, Qt::Key(key), Qt::ControlModifier), QString());
    QVERIFY(!m_grid->quickFilterVisible());
    // The command is refused through executeCommand as well as by key; Key_Q stands for showing
    // the quick filter.
    QVERIFY(!m_grid->executeCommand(key == Qt::Key_F       ? rxgcShowFindDlg
                                        : key == Qt::Key_W ? rxgcShowColumnsDlg
                                                           : rxgcShowQuickFilter));
}

void TestGrid::shouldFollowTheSourceToAnotherDataSetAndLetItGo()
{
    openGrid(manyRows(3));
    // A marked row lets the switch below show that marks are dropped.
    m_grid->setRowMarked(1, true);
    auto other =
        std::make_unique<ClassifierTable>(QList<Entry> { { 1, QStringLiteral("99"), QStringLiteral("Другая") } });

    // The source switched to another dataset: the grid shows it, and the marks were the old one's
    m_fixture->source().setDataSet(&other->table());
    QCOMPARE(visibleCodes(), QStringLiteral("99"));
    QCOMPARE(m_grid->markedCount(), 0);
    QCOMPARE(m_grid->currentIndex().row(), 0);

    // It is destroyed while bound: the grid is left empty and without tools
    other.reset();
    QCOMPARE(visibleCodes(), QString());
    QVERIFY(!m_grid->dataSet());
    QVERIFY(!m_grid->executeCommand(rxgcSelectAll));
    // Painting is exercised with no dataset bound.
    m_grid->viewport()->repaint();

    m_fixture->source().setDataSet(m_table);
    QCOMPARE(visibleCodes(), QStringLiteral("00.01 00.02 00.03"));
}

void TestGrid::shouldFilterForNavigatorAndLocate()
{
    openGrid(manyRows(30));
    m_table->setRecNo(13); // id 14, a "Выращивание" row

    // Given names with "культур" OR the code 00.03
    m_grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("КУЛЬТУР") },
                          { 0, TFilterOperator::Equals, QStringLiteral("00.03") } },
                        false });
    // Contains matches regardless of case, so КУЛЬТУР finds культуры. The trailing flag false
    // joins the conditions by OR, giving the growing rows plus 00.03; true joins them by AND, as
    // below.
    QCOMPARE(visibleCodes(), QStringLiteral("00.03 00.07 00.14 00.21 00.28"));
    // The table itself now counts only the filtered rows.
    QCOMPARE(m_table->RecordCount(), 5);
    QCOMPARE(m_table->FieldByName(QStringLiteral("id"))->value().toInt(), 14); // the current entry stays
    // id 14 is the third filtered row, view row 2.
    QCOMPARE(m_grid->currentIndex().row(), 2);

    m_table->Last();
    QCOMPARE(m_table->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("00.28"));
    // id 5 is filtered out, so Locate fails and the record stays on 00.28.
    QVERIFY(!m_table->Locate(QStringLiteral("id"), 5));
    QCOMPARE(m_table->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("00.28"));
    QVERIFY(m_table->Locate(QStringLiteral("id"), 7));
    QCOMPARE(m_grid->currentIndex().row(), 1);

    // AND of the same conditions leaves nothing
    m_grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("КУЛЬТУР") },
                          { 0, TFilterOperator::Equals, QStringLiteral("00.03") } },
                        true });
    QCOMPARE(visibleCodes(), QString());
    // AND matches no row, which leaves no current record.
    QCOMPARE(m_table->RecNo(), -1);

    m_grid->setFilter({});
    QCOMPARE(m_table->RecordCount(), 30);
}

void TestGrid::shouldSortAndGoBackToTableOrder()
{
    openGrid({ { 1, QStringLiteral("01.2"), QStringLiteral("б") },
               { 2, QStringLiteral("01.10"), QStringLiteral("а") },
               { 3, QStringLiteral("01.1"), QStringLiteral("в") } });
    m_table->setRecNo(1);
    // Each key is a column and a flag, where false sorts ascending and true descending. Ascending
    // codes put 01.10 after 01.2, unlike plain text order, and the current record 01.10 stays
    // current.
    m_grid->setSortKeys({ { 0, false } });
    QCOMPARE(visibleCodes(), QStringLiteral("01.1 01.2 01.10"));
    QCOMPARE(m_table->FieldByName(QStringLiteral("CODE"))->asString(), QStringLiteral("01.10"));
    m_grid->setSortKeys({ { 1, true } });
    // Descending by name (в, б, а) happens to give the same code order.
    QCOMPARE(visibleCodes(), QStringLiteral("01.1 01.2 01.10"));
    m_grid->setSortKeys({});
    // No keys restores the table's own order.
    QCOMPARE(visibleCodes(), QStringLiteral("01.2 01.10 01.1"));
}

void TestGrid::shouldFilterWhileTypingAndLiftItOnHide()
{
    openGrid(manyRows(30));
    // Column 1 being current makes Ctrl+Q focus the name column's filter editor.
    m_grid->setCurrentIndex(m_grid->gridModel()->index(0, 1));

    QTest::keyClick(m_grid, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(m_grid->quickFilterVisible());
    QLineEdit *nameFilter = m_grid->filterHeader()->editor(1);
    QCOMPARE(QApplication::focusWidget(), nameFilter);
    QCOMPARE(nameFilter->placeholderText(), QStringLiteral("(Нет)"));
    QVERIFY(nameFilter->font().italic());
    QVERIFY(nameFilter->isVisible());

    fixture::typeText(nameFilter, QStringLiteral("ВЫРАЩ"));
    QVERIFY(!nameFilter->font().italic());
    // QTRY_COMPARE polls, because the filter may apply some time after the typing.
    QTRY_COMPARE(visibleCodes(), QStringLiteral("00.07 00.14 00.21 00.28"));
    QCOMPARE(m_table->RecordCount(), 4);

    // Ctrl+H works from the editor too, hides the row and lifts its filter
    QTest::keyClick(nameFilter, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!m_grid->quickFilterVisible());
    QCOMPARE(m_table->RecordCount(), 30);
    QCOMPARE(QApplication::focusWidget(), m_grid);

    // Showing it again starts empty
    QTest::keyClick(m_grid, Qt::Key_Q, Qt::ControlModifier);
    // The editor was emptied on hiding, so showing the row again filters nothing.
    QCOMPARE(m_grid->filterHeader()->editor(1)->text(), QString());
    QCOMPARE(m_table->RecordCount(), 30);
}

void TestGrid::shouldApplyFilterAndSortChosenInTheirDialogs()
{
    openGrid(manyRows(30));

    // driveDialogOpenedBy presses the shortcut and runs the lambda on the dialog it opened; index
    // 1 of Столбец is the name column.
    driveDialogOpenedBy(m_grid, Qt::Key_T, [](QDialog *dialog) {
        auto *column = shownWidget<QComboBox>(dialog, QStringLiteral("Столбец"));
        auto *value = shownWidget<QLineEdit>(dialog, QStringLiteral("Значение"));
        QVERIFY(column && value);
        column->setCurrentIndex(1);
        fixture::typeText(value, QStringLiteral("выращивание"));
        click(dialog, QStringLiteral("&Применить"));
    });
    QCOMPARE(visibleCodes(), QStringLiteral("00.07 00.14 00.21 00.28"));

    driveDialogOpenedBy(m_grid, Qt::Key_S, [](QDialog *dialog) {
        auto *direction = shownWidget<QComboBox>(dialog, QStringLiteral("Направление"));
        QVERIFY(direction);
        direction->setCurrentIndex(1);
        click(dialog, QStringLiteral("&Сортировать"));
    });
    // Index 1 of Направление sorts descending, as the reversed codes show.
    QCOMPARE(visibleCodes(), QStringLiteral("00.28 00.21 00.14 00.07"));

    // Back to the table's own order, the filter staying
    driveDialogOpenedBy(m_grid, Qt::Key_S, [](QDialog *dialog) { click(dialog, QStringLiteral("&Исходный порядок")); });
    QCOMPARE(visibleCodes(), QStringLiteral("00.07 00.14 00.21 00.28"));

    driveDialogOpenedBy(m_grid, Qt::Key_T, [](QDialog *dialog) { click(dialog, QStringLiteral("&Очистить")); });
    QCOMPARE(m_table->RecordCount(), 30);
}

void TestGrid::shouldHideAndMoveColumnsChosenInTheirDialog()
{
    openGrid(manyRows(3));
    driveDialogOpenedBy(m_grid, Qt::Key_W, [](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>();
        QVERIFY(list);
        list->item(0)->setCheckState(Qt::Unchecked); // hide "Код"
        list->setCurrentRow(1);
        click(dialog, QStringLiteral("&Выше")); // "Наименование" first
        dialog->accept();
    });
    // Unticking item 0 hid the code column, and moving up put the name column at visual position
    // 0.
    QVERIFY(m_grid->isColumnHidden(0));
    QCOMPARE(m_grid->horizontalHeader()->visualIndex(1), 0);
    m_table->setRecNo(2);
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    // Only shown columns are copied, so row 2 gives just its name.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Прочее 3"));
}

void TestGrid::shouldMarkEveryRowNotOnlyThoseOnScreen()
{
    openGrid(manyRows(600));
    // Fewer than 50 of the 600 rows are on screen, so the mark on row 599 shows that Ctrl+A
    // reaches rows off screen.
    QVERIFY(m_grid->rowAt(m_grid->viewport()->height() - 1) < 50);

    QTest::keyClick(m_grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_grid->markedCount(), 600);
    QVERIFY(m_grid->isRowMarked(599));
    QCOMPARE(m_table->RecNo(), 0); // marks are not the current row

    // Ctrl+click unmarks one row and makes it current
    const QRect second = m_grid->visualRect(m_grid->gridModel()->index(1, 0));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QCOMPARE(m_grid->markedCount(), 599);
    QVERIFY(!m_grid->isRowMarked(1));
    QCOMPARE(m_table->RecNo(), 1);

    QTest::keyClick(m_grid, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(m_grid->markedCount(), 0);
    QTest::keyClick(m_grid, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(m_grid->markedCount(), 0);

    // Ctrl+Space marks the current row from the keyboard
    QTest::keyClick(m_grid, Qt::Key_Space, Qt::ControlModifier);
    // The Ctrl+click left row 1 current, so 00.02 alone is marked.
    QCOMPARE(markedCodes(), QStringLiteral("00.02"));
}

void TestGrid::shouldInvertMarksWithEitherAsteriskKey_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("main keyboard, Shift+8") << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("keypad") << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("plain") << int(Qt::ControlModifier);
}

void TestGrid::shouldInvertMarksWithEitherAsteriskKey()
{
    QFETCH(int, modifiers);
    openGrid(manyRows(5));
    m_grid->setRowMarked(1, true);
    m_grid->setRowMarked(3, true);
    QTest::keyClick(m_grid, Qt::Key_Asterisk, Qt::KeyboardModifiers(modifiers));
    // Rows 1 and 3 (00.02, 00.04) were marked, so inverting leaves rows 0, 2 and 4 marked.
    QCOMPARE(markedCodes(), QStringLiteral("00.01 00.03 00.05"));
}

void TestGrid::shouldCopyMarkedRowsOrCurrentRow()
{
    openGrid({ { 1, QStringLiteral("01"), QStringLiteral("Растениеводство") },
               { 2, QStringLiteral("02"), QStringLiteral("Лесоводство\tи лесозаготовки") },
               { 3, QStringLiteral("03"), QStringLiteral("Рыболовство") } });
    m_table->setRecNo(1);
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    // With no row marked, the current row is copied with fields joined by a tab, and the tab
    // inside the name becomes a space.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("02\tЛесоводство и лесозаготовки"));

    m_grid->setRowMarked(2, true);
    m_grid->setRowMarked(0, true);
    QTest::keyClick(m_grid, Qt::Key_Insert, Qt::ControlModifier);
    // Marked rows are copied in table order, one per line, whatever order they were marked in.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("01\tРастениеводство\n03\tРыболовство"));

    // What is shown is what is copied: hidden columns stay out, moved ones keep their place
    m_grid->horizontalHeader()->moveSection(1, 0);
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Растениеводство\t01\nРыболовство\t03"));
    m_grid->setColumnHidden(1, true);
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("01\n03"));
}

void TestGrid::shouldFitColumnWidthsToContent()
{
    QList<Entry> rows = manyRows(400);
    const QString longest =
        QStringLiteral("Очень длинное наименование вида деятельности, которое не помещается в столбец");
    rows.append({ 401, QStringLiteral("99.99.99.999"), longest });
    openGrid(rows);

    // Row 401 is far below the screen, so its long code and name show that widths are fitted over
    // every row, not only the visible ones.
    QTest::keyClick(m_grid, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    const QFontMetrics metrics(m_grid->gridModel()->columns().at(1).font);
    QVERIFY(metrics.horizontalAdvance(longest) > m_grid->viewport()->width() - m_grid->columnWidth(0));
    // The long name wraps in what the view has left beside the codes
    QCOMPARE(m_grid->columnViewportPosition(1) + m_grid->columnWidth(1), m_grid->viewport()->width());
    QVERIFY(m_grid->columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("99.99.99.999")));
    QVERIFY(m_grid->columnWidth(0) < 100);

    m_grid->setColumnWidth(0, 10);
    // The keypad plus fits the code column again after it was squeezed to 10 pixels.
    QTest::keyClick(m_grid, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QVERIFY(m_grid->columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("99.99.99.999")));
}

void TestGrid::shouldLeaveEveryEntryAsItIs()
{
    openGrid(manyRows(40));
    const QString before = m_fixture->classifier().dump();
    // Marking, fitting and quick-filter shortcuts and the plain Delete, F2, X and Return keys are
    // pressed in turn, then sorting and filtering are set and cleared.
    for (const auto &[key, modifiers] : QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> {
             { Qt::Key_A, Qt::ControlModifier },
             { Qt::Key_Asterisk, Qt::ControlModifier },
             { Qt::Key_Plus, Qt::ControlModifier },
             { Qt::Key_Q, Qt::ControlModifier },
             { Qt::Key_H, Qt::ControlModifier },
             { Qt::Key_Delete, Qt::NoModifier },
             { Qt::Key_F2, Qt::NoModifier },
             { Qt::Key_X, Qt::NoModifier },
             { Qt::Key_Return, Qt::NoModifier },
         })
        QTest::keyClick(m_grid, key, modifiers);
    m_grid->setSortKeys({ { 1, true } });
    m_grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("культ") } }, true });
    m_grid->setFilter({});
    m_grid->setSortKeys({});
    // The classifier's entries must match the dump taken before.
    QCOMPARE(m_fixture->classifier().dump(), before);
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
