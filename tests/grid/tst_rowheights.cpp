/*
 * Checks that rows with long names are laid out at their wrapped height, and that the current row
 * ends up wholly on screen. One test drags the scroll bar to the end of a 100000-row table again
 * and again while its rows are still being read. It expects every row in view to have the height
 * of the first wrapped row. The other walks a fully read table of 300 rows through moves by
 * Locate, the navigator, the find dialog, filters, sorting, the quick filter and the grid's keys.
 * After each move it checks the current code, and that its row is not cut, both at once and after
 * events have run.
 */
#include "common/gridfixture.h"
#include "grid/tfilterheader.h"
#include "grid/trxfinddialog.h"
#include "widgets/tdbnavigator.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using fixture::Entry;

namespace {

// Every name needs two lines or more in a name column of 300 pixels.
QList<Entry> longNames(int count)
{
    QList<Entry> rows;
    rows.reserve(count);
    // Codes take the form hundreds, dot, two-digit remainder: i = 7 gives "0.07" and i = 250 gives
    // "2.50".
    for (int i = 1; i <= count; ++i)
        rows.append({ i, QStringLiteral("%1.%2").arg(i / 100).arg(i % 100, 2, 10, QLatin1Char('0')),
                      QStringLiteral("Производство прочих изделий номер %1, не включённых в другие группировки, "
                                     "и предоставление услуг в этой области")
                          .arg(i) });
    return rows;
}

// Names of two to five lines in a name column of 300 pixels, every fifth one about machines.
QList<Entry> mixedNames(int count)
{
    QList<Entry> rows;
    for (int i = 1; i <= count; ++i) {
        // Every fifth name (i % 5 == 0) carries "станки", which the filters in the data match, and
        // every third gets the longer tail; i = 15 has both, and i = 3 has the long tail alone.
        QString name =
            QStringLiteral("Изделие номер %1; %2").arg(i).arg(i % 5 == 0 ? "станки и оборудование" : "прочее");
        name += i % 3 == 0 ? QStringLiteral(", включая производство частей и принадлежностей, ремонт, монтаж, "
                                            "техническое обслуживание и испытания готовых изделий на месте")
                           : QStringLiteral(", не включённое в другие группировки");
        rows.append({ i, QStringLiteral("R%1").arg(i), name });
    }
    return rows;
}

// The height of each row on screen.
QString visibleHeights(const TRxDBGrid *grid)
{
    QStringList heights;
    const int bottom = grid->viewport()->height();
    // rowAt(0) is -1 when no row is at the top, and the walk then starts from row 0. It stops at
    // the first row starting at or below the viewport's bottom, so a row cut at the bottom is
    // still counted.
    for (int row = std::max(grid->rowAt(0), 0); row >= 0 && row < grid->model()->rowCount(); ++row) {
        if (grid->rowViewportPosition(row) >= bottom)
            break;
        heights << QString::number(grid->rowHeight(row));
    }
    return heights.join(QLatin1Char(' '));
}

} // namespace

class TestRowHeights : public QObject
{
    Q_OBJECT

private slots:
    void shouldWrapRowsShownByAJumpWhileRowsStillArrive();
    void shouldShowTheCurrentRowWhollyAfterEveryMove_data();
    void shouldShowTheCurrentRowWhollyAfterEveryMove();
};

void TestRowHeights::shouldWrapRowsShownByAJumpWhileRowsStillArrive()
{
    GridFixture::Options options;
    options.watchModel = false;
    GridFixture fixture(std::make_unique<ClassifierTable>(longNames(100000)), options);
    TRxDBGrid *grid = fixture.grid();
    TZTable &table = fixture.table();
    // Row 0's height is the one every row in view is later held to.
    const int wrapped = grid->rowHeight(0);
    QVERIFY2(wrapped > grid->verticalHeader()->minimumSectionSize(), "the first screen is wrapped");
    // The number of rows on the first screen. allWrapped repeats the wrapped height that many
    // times, e.g. "40 40 40" for three rows of 40 pixels, so the comparison also needs the same
    // number of rows in view after each jump.
    const int rowsOnScreen = int(visibleHeights(grid).split(QLatin1Char(' ')).size());
    const QString allWrapped = QStringList(rowsOnScreen, QString::number(wrapped)).join(QLatin1Char(' '));

    // When the scroll bar's thumb is dragged to its end again and again while rows are still
    // being read, each new lot of rows moving the end further
    QScrollBar *bar = grid->verticalScrollBar();
    int jumps = 0;
    // Each pass moves the thumb to the maximum of the moment. It then waits up to a minute for
    // more than 20000 further rows, or for reading to end.
    while (!table.fetchedAll()) {
        bar->setValue(bar->maximum());
        ++jumps;
        const int before = table.RecordCount();
        QVERIFY(QTest::qWaitFor([&] { return table.RecordCount() > before + 20000 || table.fetchedAll(); }, 60000));
        // Then the rows in view have their wrapped height, the view having caught up or not
        QTRY_COMPARE(visibleHeights(grid), allWrapped);
    }
    // More than one jump shows the end moved during reading, and rowAt(0) above 0 shows the view
    // left the first rows.
    QVERIFY2(jumps > 1, "the table is large enough to be still arriving");
    QVERIFY(grid->rowAt(0) > 0);
}

void TestRowHeights::shouldShowTheCurrentRowWhollyAfterEveryMove_data()
{
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("landed"); // the current code after each move, "?" where it depends on the heights

    QTest::newRow("Locate down and back up")
        << QStringList { "locate 250", "locate 12", "locate 180" } << "R250 R12 R180";
    QTest::newRow("navigator") << QStringList { "last",  "prior", "prior", "prior", "prior", "prior", "prior",
                                                "first", "next",  "next",  "next",  "next",  "next",  "next" }
                               << "R300 R299 R298 R297 R296 R295 R294 R1 R2 R3 R4 R5 R6 R7";
    // The semicolon after the number makes each request match one name only: "номер 3;" finds item
    // 3 and not 30 or 300.
    QTest::newRow("find steps") << QStringList { "find номер 150;", "find номер 3;", "find номер 297;" }
                                << "R150 R3 R297";
    // Rows 290, 150 and 160 are multiples of five, so each stays under the "станки" filter and
    // remains current when the filter is set or lifted.
    QTest::newRow("filter set and lifted")
        << QStringList { "locate 290", "filter станки", "locate 150", "no filter", "locate 160", "filter станки" }
        << "R290 R290 R150 R150 R160 R160";
    // Sorting and unsorting by column 0 must keep the current entry, so the code stays R100
    // through both.
    QTest::newRow("sort and back") << QStringList { "locate 100", "sort", "no sort", "locate 9", "sort" }
                                   << "R100 R100 R100 R9 R9";
    QTest::newRow("quick filter") << QStringList { "locate 200", "quick станки", "hide quick" } << "R200 R200 R200";
    // Page and arrow keys land on rows that depend on how many wrapped rows fit on a page, hence
    // "?"; Ctrl+End and Ctrl+Home reach the ends.
    QTest::newRow("the grid's own keys") << QStringList { "Ctrl+End", "PgUp", "PgUp", "Ctrl+Home", "PgDown",
                                                          "PgDown",   "Down", "Down", "Down",      "Down" }
                                         << "R300 ? ? R1 ? ? ? ? ? ?";
}

void TestRowHeights::shouldShowTheCurrentRowWhollyAfterEveryMove()
{
    QFETCH(QStringList, moves);
    QFETCH(QString, landed);

    GridFixture fixture(mixedNames(300));
    TRxDBGrid *grid = fixture.grid();
    TZTable &table = fixture.table();
    TDBNavigator navigator;
    navigator.setDataSource(&fixture.source());
    TRxFindDialog find(&table, fixture.classifier().codeAndName(),
                       { QStringLiteral("Код"), QStringLiteral("Наименование") });
    // Every row is read before the first move, so Last and Ctrl+End reach R300 rather than the end
    // of what has been read so far.
    QTRY_VERIFY(table.fetchedAll());

    auto move = [&](const QString &how) {
        // Everything after the first space: "locate 250" gives "250", and "find номер 150;" gives
        // "номер 150;".
        const QString argument = how.section(QLatin1Char(' '), 1);
        if (how.startsWith(QLatin1String("locate ")))
            QVERIFY(table.Locate(QStringLiteral("id"), argument.toInt()));
        else if (how == QLatin1String("first"))
            navigator.button(nbFirst)->click();
        else if (how == QLatin1String("prior"))
            navigator.button(nbPrior)->click();
        else if (how == QLatin1String("next"))
            navigator.button(nbNext)->click();
        else if (how == QLatin1String("last"))
            navigator.button(nbLast)->click();
        else if (how.startsWith(QLatin1String("find "))) {
            // Looks for the request anywhere in a value, then steps to the next match, which must
            // be found.
            find.setRequest({ argument, 1, TFindWhere::Anywhere, false });
            QVERIFY(find.findNext());
        } else if (how.startsWith(QLatin1String("filter ")))
            grid->setFilter({ { { 1, TFilterOperator::Contains, argument } }, true });
        else if (how == QLatin1String("no filter"))
            grid->setFilter({});
        else if (how == QLatin1String("sort"))
            grid->setSortKeys({ { 0, true } });
        else if (how == QLatin1String("no sort"))
            grid->setSortKeys({});
        else if (how.startsWith(QLatin1String("quick "))) {
            // Ctrl+Q opens the quick filter, the text is typed into its editor for column 1, and
            // Return applies it; Ctrl+H below hides it.
            QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
            fixture::typeText(grid->filterHeader()->editor(1), argument);
            QTest::keyClick(grid->filterHeader()->editor(1), Qt::Key_Return);
        } else if (how == QLatin1String("hide quick"))
            QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
        else {
            // Any other move is a key sequence such as "Ctrl+End" or "PgUp", and only its first
            // key is sent, with that key's modifiers.
            const QKeySequence key(how);
            QTest::keyClick(grid, Qt::Key(key[0].key()), key[0].keyboardModifiers());
        }
    };
    // The current row's code, and "cut" when it is not wholly on screen
    auto current = [&] {
        const int row = grid->currentIndex().row();
        const int top = grid->rowViewportPosition(row);
        // A row counts as whole only when its top is at or below the viewport's top and its bottom
        // within the viewport; no current row (-1) counts as cut.
        const bool whole = row >= 0 && top >= 0 && top + grid->rowHeight(row) <= grid->viewport()->height();
        return fixture.currentCode() + (whole ? QString() : QStringLiteral(" cut"));
    };

    const QStringList expected = landed.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < moves.size(); ++i) {
        move(moves.at(i));
        const QString right = current();
        // Whatever the view does later, once its rows are laid out again
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QString later = current();
        // For "?" the expected code is whatever is current, so only the " cut" suffix is checked.
        const QString code = expected.at(i) == QLatin1String("?") ? fixture.currentCode() : expected.at(i);
        // Both readings go into one string with the move, so a failure shows the move, where the
        // row landed at once and where it stayed.
        QCOMPARE(moves.at(i) + QStringLiteral(": ") + right + QStringLiteral(", then ") + later,
                 moves.at(i) + QStringLiteral(": ") + code + QStringLiteral(", then ") + code);
    }
}

QTEST_MAIN(TestRowHeights)
#include "tst_rowheights.moc"
