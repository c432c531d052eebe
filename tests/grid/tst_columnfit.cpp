/*
 * Tests column fitting in TRxDBGrid, built by a GridFixture whose column 0 holds codes and column
 * 1 holds names. Fitting is triggered from the keyboard: Plus with Control and Shift, Plus with
 * Control on the keypad, or Equal with Control. The helpers then read back both widths, which
 * over-long names on screen have wrapped, and whether the current row is wholly in view. One test
 * starts from several name-column widths; the other uses two short names that need less room than
 * the view.
 */
#include "common/gridfixture.h"
#include "grid/tdbgridmodel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using fixture::Entry;

namespace {

// Both widths as one string, used to compare the first and second fit and as a failure message.
QString widths(const TRxDBGrid *grid)
{
    return QStringLiteral("%1 %2").arg(grid->columnWidth(0)).arg(grid->columnWidth(1));
}

// Each row on screen whose name is too long for one line of its column, with its height in
// lines; a name that does not wrap shows as one line cut short.
QString longNamesOnScreen(TRxDBGrid *grid)
{
    const QFontMetrics metrics(grid->gridModel()->columns().at(1).font);
    // A row taller than the minimum section height is counted as wrapped onto more than one line.
    const int oneLine = grid->verticalHeader()->minimumSectionSize();
    QStringList rows;
    // Starts at the row at the top of the viewport; rowAt gives −1 when no row is there, and that
    // is clamped to row 0.
    for (int row = std::max(grid->rowAt(0), 0); row >= 0 && row < grid->model()->rowCount(); ++row) {
        if (grid->rowViewportPosition(row) >= grid->viewport()->height())
            break;
        const QString name = grid->model()->index(row, 1).data().toString();
        if (metrics.horizontalAdvance(name) > grid->columnWidth(1))
            rows << (grid->rowHeight(row) > oneLine ? QStringLiteral("wrapped") : QStringLiteral("ONE LINE"));
    }
    return rows.join(QLatin1Char(' '));
}

bool currentRowWhollyVisible(const TRxDBGrid *grid)
{
    const int row = grid->currentIndex().row();
    const int top = grid->rowViewportPosition(row);
    // An invalid current index gives row −1; top ≥ 0 rules out a row partly scrolled off the top,
    // and the last test rules out one cut off below.
    return row >= 0 && top >= 0 && top + grid->rowHeight(row) <= grid->viewport()->height();
}

} // namespace

class TestColumnFit : public QObject
{
    Q_OBJECT

private slots:
    void shouldFitCodesAndKeepNamesWrappedInTheView_data();
    void shouldFitCodesAndKeepNamesWrappedInTheView();
    void shouldFitColumnsThatNeedLessThanTheView();
};

void TestColumnFit::shouldFitCodesAndKeepNamesWrappedInTheView_data()
{
    QTest::addColumn<int>("nameWidth"); // before fitting
    // Fitting must reach the same result from any starting width: the usual one, one wider than
    // the view, and one too narrow even for the title.
    QTest::newRow("as the program starts") << 620;
    QTest::newRow("name column wider than the view") << 2500;
    QTest::newRow("name column narrower than its title") << 30;
}

void TestColumnFit::shouldFitCodesAndKeepNamesWrappedInTheView()
{
    QFETCH(int, nameWidth);
    GridFixture fixture(ClassifierTable::official(), { QSize(784, 404), nameWidth, true });
    TRxDBGrid *grid = fixture.grid();
    TZTable &table = fixture.table();
    // Given a long name current, and names much wider than the view
    QVERIFY(table.Locate(QStringLiteral("CODE"), QStringLiteral("46.69.9")));
    const QFontMetrics names(grid->gridModel()->columns().at(1).font);
    QVERIFY(names.horizontalAdvance(fixture.currentCode()) < grid->viewport()->width());

    // When the widths are fitted, twice
    QTest::keyClick(grid, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    const QString first = widths(grid);
    QTest::keyClick(grid, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    // Fitting again with the keypad shortcut must change nothing, so repeated fits are stable.
    QCOMPARE(widths(grid), first);

    // Then the codes fit their longest one, the names the room that is left, wrapped
    const QFontMetrics codes(grid->gridModel()->columns().at(0).font);
    // The code column holds its longest code, 46.69.9, with less than twice that width to spare.
    QVERIFY(grid->columnWidth(0) >= codes.horizontalAdvance(QStringLiteral("46.69.9")));
    QVERIFY(grid->columnWidth(0) < 3 * codes.horizontalAdvance(QStringLiteral("46.69.9")));
    // The name column ends inside the view yet takes more than two thirds of it, so nothing
    // scrolls sideways.
    QVERIFY2(grid->columnViewportPosition(1) + grid->columnWidth(1) <= grid->viewport()->width(), qPrintable(first));
    QVERIFY2(grid->columnWidth(1) > grid->viewport()->width() * 2 / 3, qPrintable(first));
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    const QString wrapped = longNamesOnScreen(grid);
    // Over-long names must be on screen, and each of them must be wrapped.
    QVERIFY2(!wrapped.isEmpty() && !wrapped.contains(QStringLiteral("ONE LINE")), qPrintable(wrapped));
    QCOMPARE(fixture.currentCode(), QStringLiteral("46.69.9"));
    QVERIFY(currentRowWhollyVisible(grid));

    // Clicking a name keeps the codes in view
    const QRect name = grid->visualRect(grid->model()->index(grid->currentIndex().row(), 1));
    // The click lands in the middle of the current row's name cell; the view must not scroll
    // sideways to bring that column further in.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, name.center());
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    QCOMPARE(grid->columnViewportPosition(0), 0);
}

void TestColumnFit::shouldFitColumnsThatNeedLessThanTheView()
{
    // Short names need one line, and get no more room than that
    GridFixture fixture({ { 1, QStringLiteral("01.11.1"), QStringLiteral("Выращивание пшеницы") },
                          { 2, QStringLiteral("A"), QStringLiteral("Сельское хозяйство") } });
    TRxDBGrid *grid = fixture.grid();
    QTest::keyClick(grid, Qt::Key_Equal, Qt::ControlModifier);
    const QFontMetrics names(grid->gridModel()->columns().at(1).font);
    const QFontMetrics titles(grid->gridModel()->columns().at(1).titleFont);
    // A column needs the wider of its longest value and its title measured in the title font.
    const int needed = std::max(names.horizontalAdvance(QStringLiteral("Выращивание пшеницы")),
                                titles.horizontalAdvance(QStringLiteral("Наименование")));
    // The width must lie within 40 pixels of that need, and rows stay one line high since nothing
    // wraps.
    QVERIFY2(grid->columnWidth(1) >= needed && grid->columnWidth(1) < needed + 40, qPrintable(widths(grid)));
    QCOMPARE(grid->rowHeight(0), grid->verticalHeader()->minimumSectionSize());
}

QTEST_MAIN(TestColumnFit)
#include "tst_columnfit.moc"
