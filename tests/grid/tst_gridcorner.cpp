/*
 * Tests the grid's state corner, the marker that tells both the user and a screen reader that a
 * filter is hiding rows. The first test builds a fixture of count rows and runs a list of named
 * steps: setting or lifting a filter, typing into or hiding the quick-filter header, sorting, and
 * closing or reopening the table. After each step it compares cornerState with the expected text.
 * cornerState renders the corner's mark, tool tip and accessible name, and checks that the grid's
 * accessible description has ". " plus that name appended only while the corner is shown. The
 * second test drives a lone TGridCorner through setState and clearState by id.
 */
#include "common/gridfixture.h"
#include "grid/gridcorner.h"
#include "grid/tfilterheader.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using fixture::Entry;

namespace {

// Every seventh row (7, 14, 21, 28) has a name with "Выращивание" and the rest have "Прочее". So a
// contains-"выращ" filter leaves 4 of 30 rows, or 3 of 21.
QList<Entry> rows(int count)
{
    QList<Entry> rows;
    // Codes are zero-padded to two digits after "00.", so i = 3 gives "00.03", the code the
    // "filter either" step compares against.
    for (int i = 1; i <= count; ++i)
        rows.append(
            { i, QStringLiteral("00.%1").arg(i, 2, 10, QLatin1Char('0')),
              i % 7 == 0 ? QStringLiteral("Выращивание культуры %1").arg(i) : QStringLiteral("Прочее %1").arg(i) });
    return rows;
}

// What the corner shows: its mark, its tool tip (lines joined by " / ") and what a screen reader
// hears, there and in the grid's description; "none" while it is hidden.
QString cornerState(const TRxDBGrid *grid, const QString &ownerDescription)
{
    // While hidden, the corner counts as "none" only if it also holds no states and has left the
    // grid's description as the owner set it.
    const TGridCorner *corner = grid->stateCorner();
    if (!corner->isVisible()) {
        return corner->states().isEmpty() && grid->accessibleDescription() == ownerDescription
            ? QStringLiteral("none")
            : QStringLiteral("hidden, yet with states or a changed description");
    }
    QString state = corner->text() + QStringLiteral(" | ") + corner->toolTip().replace(QLatin1Char('\n'), " / ")
        + QStringLiteral(" | ") + corner->accessibleName();
    // While shown, the grid's description must be exactly the owner's text, ". ", and the corner's
    // name. Any other description is appended, so a mismatch shows in the compared text.
    if (grid->accessibleDescription() != ownerDescription + QStringLiteral(". ") + corner->accessibleName())
        state += QStringLiteral(" | grid description: ") + grid->accessibleDescription();
    return state;
}

} // namespace

class TestGridCorner : public QObject
{
    Q_OBJECT

private slots:
    void shouldSayWhileAFilterNarrowsTheRows_data();
    void shouldSayWhileAFilterNarrowsTheRows();
    void shouldShowEachStateByItsId();
};

void TestGridCorner::shouldSayWhileAFilterNarrowsTheRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected"); // the corner after each step

    // The corner's text after the name filter on 30 rows, reused wherever a row expects that same
    // state.
    const QString grown = QStringLiteral("Ф | Включён фильтр: показано 4 из 30 строк. / "
                                         "Фильтр: Наименование содержит «выращ» | "
                                         "Включён фильтр: показано 4 из 30 строк");
    QTest::newRow("filter set and lifted")
        << 30 << QStringList { "filter", "no filter" } << QStringList { grown, "none" };
    // Either condition matches rows 7, 14, 21 and 28 by name plus row 3 by code, so 5 of 30 rows
    // are shown.
    QTest::newRow("either of two conditions")
        << 30 << QStringList { "filter either" }
        << QStringList { "Ф | Включён фильтр: показано 5 из 30 строк. / Фильтр: Наименование содержит «выращ» ИЛИ "
                         "Код равно «00.03» | Включён фильтр: показано 5 из 30 строк" };
    QTest::newRow("quick filter typed and hidden")
        << 30 << QStringList { "quick выращ", "hide quick" }
        << QStringList { "Ф | Включён фильтр: показано 4 из 30 строк. / Быстрый фильтр: Наименование содержит "
                         "«выращ» | Включён фильтр: показано 4 из 30 строк",
                         "none" };
    // The quick filter "2" within rows 7, 14, 21 and 28 keeps 21 and 28. Once the main filter is
    // lifted, it alone keeps 2, 12 and 20 to 29, which is 12 rows.
    QTest::newRow("filter and quick filter")
        << 30 << QStringList { "filter", "quick 2", "no filter" }
        << QStringList { grown,
                         "Ф | Включён фильтр: показано 2 из 30 строк. / Фильтр: Наименование содержит «выращ» / "
                         "Быстрый фильтр: Наименование содержит «2» | Включён фильтр: показано 2 из 30 строк",
                         "Ф | Включён фильтр: показано 12 из 30 строк. / Быстрый фильтр: Наименование содержит "
                         "«2» | Включён фильтр: показано 12 из 30 строк" };
    // Sorting reorders rows without hiding any, and an open quick filter with no text matches
    // everything, so the corner stays hidden.
    QTest::newRow("sorting and an empty quick filter hide nothing")
        << 30 << QStringList { "sort", "show quick" } << QStringList { "none", "none" };
    // While the table is closed, the corner keeps the filter text but drops the row counts.
    // Reopening brings the counts back.
    QTest::newRow("closed and opened again")
        << 30 << QStringList { "filter", "close", "open" }
        << QStringList { grown, "Ф | Включён фильтр. / Фильтр: Наименование содержит «выращ» | Включён фильтр", grown };
    // With 21 rows the expected noun is "строки" where 30 rows give "строк", so the wording
    // follows the count.
    QTest::newRow("one of twenty-one rows")
        << 21 << QStringList { "filter" }
        << QStringList { "Ф | Включён фильтр: показано 3 из 21 строки. / Фильтр: Наименование содержит «выращ» | "
                         "Включён фильтр: показано 3 из 21 строки" };
}

void TestGridCorner::shouldSayWhileAFilterNarrowsTheRows()
{
    QFETCH(int, count);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    GridFixture fixture(rows(count));
    TRxDBGrid *grid = fixture.grid();
    const QString owner = QStringLiteral("Коды и наименования");
    grid->setAccessibleDescription(owner);
    // Before any step, the corner must be hidden and the grid's description untouched.
    QCOMPARE(cornerState(grid, owner), QStringLiteral("none"));

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == QLatin1String("filter")) {
            grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("выращ") } }, true });
        } else if (step == QLatin1String("filter either")) {
            grid->setFilter({ { { 1, TFilterOperator::Contains, QStringLiteral("выращ") },
                                { 0, TFilterOperator::Equals, QStringLiteral("00.03") } },
                              false });
        } else if (step == QLatin1String("no filter")) {
            grid->setFilter({});
        } else if (step.startsWith(QLatin1String("quick "))) {
            // Ctrl+Q shows the quick-filter header. The text after "quick " is typed into its
            // editor for column 1 and confirmed with Return.
            QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
            fixture::typeText(grid->filterHeader()->editor(1), step.section(QLatin1Char(' '), 1));
            QTest::keyClick(grid->filterHeader()->editor(1), Qt::Key_Return);
        } else if (step == QLatin1String("hide quick")) {
            // In the expected results, hiding the quick-filter header with Ctrl+H also removes its
            // condition, and the corner disappears.
            QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
        } else if (step == QLatin1String("show quick")) {
            QTest::keyClick(grid, Qt::Key_Q, Qt::ControlModifier);
        } else if (step == QLatin1String("sort")) {
            grid->setSortKeys({ { 1, true } });
        } else if (step == QLatin1String("close")) {
            fixture.table().Close();
        } else if (step == QLatin1String("open")) {
            fixture.table().Open();
        }
        // The step name is put in front of both sides, so a failed comparison names the step where
        // the corner went wrong.
        QCOMPARE(step + QStringLiteral(": ") + cornerState(grid, owner), step + QStringLiteral(": ") + expected.at(i));
    }
}

void TestGridCorner::shouldShowEachStateByItsId()
{
    // The corner needs a shown parent window; otherwise isVisible would stay false whatever state
    // it holds.
    QWidget window;
    auto *corner = new TGridCorner(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto state = [corner] {
        if (!corner->isVisible())
            return QStringLiteral("hidden");
        return corner->text() + QStringLiteral(" | ") + corner->toolTip().replace(QLatin1Char('\n'), " / ")
            + QStringLiteral(" | ") + corner->accessibleName() + QStringLiteral(" | ")
            + corner->accessibleDescription();
    };
    QStringList seen;
    // The four strings are the state's id, its mark, its tool tip and its accessible name. The
    // checks below show the tool tip also becoming the accessible description.
    corner->setState({ QStringLiteral("narrowed"), QStringLiteral("Ф"), QStringLiteral("Фильтр"),
                       QStringLiteral("Включён фильтр") });
    seen << state();
    corner->setState({ QStringLiteral("loading"), QStringLiteral("…"), QStringLiteral("Строки ещё читаются: 10 из 50"),
                       QStringLiteral("Строки ещё читаются") });
    seen << state();
    corner->setState({ QStringLiteral("narrowed"), QStringLiteral("Ф"), QStringLiteral("Другой фильтр"),
                       QStringLiteral("Включён другой фильтр") });
    seen << state();
    corner->clearState(QStringLiteral("narrowed"));
    seen << state();
    corner->clearState(QStringLiteral("no such state"));
    seen << state();
    corner->clearState(QStringLiteral("loading"));
    seen << state();
    // Marks are joined in the order their states were first set ("Ф…"), tool tips with newlines
    // and names with "; ". Setting "narrowed" again replaces it in place without moving it after
    // "loading". Clearing an unknown id changes nothing, and clearing the last state hides the
    // corner.
    QCOMPARE(seen.join(QLatin1Char('\n')),
             QStringLiteral("Ф | Фильтр | Включён фильтр | Фильтр\n"
                            "Ф… | Фильтр / Строки ещё читаются: 10 из 50 | Включён фильтр; Строки ещё читаются | "
                            "Фильтр\nСтроки ещё читаются: 10 из 50\n"
                            "Ф… | Другой фильтр / Строки ещё читаются: 10 из 50 | Включён другой фильтр; Строки ещё "
                            "читаются | Другой фильтр\nСтроки ещё читаются: 10 из 50\n"
                            "… | Строки ещё читаются: 10 из 50 | Строки ещё читаются | Строки ещё читаются: 10 из 50\n"
                            "… | Строки ещё читаются: 10 из 50 | Строки ещё читаются | Строки ещё читаются: 10 из 50\n"
                            "hidden"));

    // It is an element of its own for a screen reader
    corner->setState({ QStringLiteral("narrowed"), QStringLiteral("Ф"), QStringLiteral("Фильтр"),
                       QStringLiteral("Включён фильтр") });
    // A screen reader meets the corner as static text, with the state's name as its name and the
    // tool tip as its description.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(corner);
    QVERIFY(spoken);
    QCOMPARE(spoken->role(), QAccessible::StaticText);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Включён фильтр"));
    QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("Фильтр"));
}

QTEST_MAIN(TestGridCorner)
#include "tst_gridcorner.moc"
