// A large table in the grid while its rows are still being read: the end is the table's true end
// whichever way the user goes there, and the grid says, to the eye and to a screen reader, that
// rows are still arriving.

#include "common/fixture.h"
#include "common/gridfixture.h"
#include "core/apperror.h"
#include "grid/gridcorner.h"
#include "widgets/tdbnavigator.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using fixture::Entry;

namespace {

constexpr int Rows = 60000;

QList<Entry> manyRows()
{
    QList<Entry> rows;
    rows.reserve(Rows);
    for (int i = 1; i <= Rows; ++i)
        rows.append({ i, QStringLiteral("K%1").arg(i), QStringLiteral("Вид деятельности номер %1").arg(i) });
    return rows;
}

GridFixture::Options largeTable()
{
    GridFixture::Options options;
    options.watchModel = false;
    return options;
}

bool hasLoadingState(const TRxDBGrid *grid)
{
    for (const TGridState &state : grid->stateCorner()->states()) {
        if (state.id == QLatin1String("loading"))
            return true;
    }
    return false;
}

} // namespace

class TestGridLoading : public QObject
{
    Q_OBJECT

private slots:
    void shouldReachTheTrueEndWhileRowsArrive_data();
    void shouldReachTheTrueEndWhileRowsArrive();
    void shouldSayThatRowsAreArriving();
    void shouldCopyRowsOfOneStateOnly();
};

void TestGridLoading::shouldReachTheTrueEndWhileRowsArrive_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+End") << "key";
    QTest::newRow("the navigator's Last") << "navigator";
    QTest::newRow("the scroll bar's thumb at the bottom") << "thumb";
}

void TestGridLoading::shouldReachTheTrueEndWhileRowsArrive()
{
    QFETCH(QString, how);
    GridFixture fixture(std::make_unique<ClassifierTable>(manyRows()), largeTable());
    TRxDBGrid *grid = fixture.grid();
    TZTable &table = fixture.table();
    TDBNavigator navigator;
    navigator.setDataSource(&fixture.source());
    QVERIFY(table.loading());

    if (how == QLatin1String("key")) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(fixture.currentCode(), QStringLiteral("K%1").arg(Rows));
    } else if (how == QLatin1String("navigator")) {
        navigator.button(nbLast)->click();
        QCOMPARE(fixture.currentCode(), QStringLiteral("K%1").arg(Rows));
        QVERIFY(!navigator.button(nbLast)->isEnabled());
    } else {
        // The scroll bar has the table's size as soon as the table's size is known
        QTRY_VERIFY(table.recordCountKnown());
        QScrollBar *bar = grid->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(grid->rowAt(grid->viewport()->height() - 1), Rows - 1);
        QCOMPARE(grid->model()->index(Rows - 1, 0).data().toString(), QStringLiteral("K%1").arg(Rows));
    }
    // Landed before the rows came, and the end stays where it is when they have
    QCOMPARE(table.RecordCount(), Rows);
    if (how != QLatin1String("thumb"))
        QVERIFY(table.fetchedCount() < Rows);
    QTRY_VERIFY_WITH_TIMEOUT(table.fetchedAll(), 60000);
    QCOMPARE(table.RecordCount(), Rows);
    if (how != QLatin1String("thumb"))
        QCOMPARE(fixture.currentCode(), QStringLiteral("K%1").arg(Rows));
}

void TestGridLoading::shouldSayThatRowsAreArriving()
{
    GridFixture fixture(std::make_unique<ClassifierTable>(manyRows()), largeTable());
    TRxDBGrid *grid = fixture.grid();
    TZTable &table = fixture.table();

    // While rows arrive, the corner and the description a screen reader reads say so
    QVERIFY(table.loading());
    QVERIFY(hasLoadingState(grid));
    QVERIFY(grid->stateCorner()->isVisible());
    QVERIFY2(grid->accessibleDescription().contains(QStringLiteral("Строки ещё загружаются")),
             qPrintable(grid->accessibleDescription()));
    // With the table's size, as soon as it is known
    table.fetchRecordCount();
    QVERIFY(table.loading());
    const QString ofAll = QStringLiteral(" из %1").arg(QLocale(QLocale::Russian).toString(Rows));
    QVERIFY2(grid->accessibleDescription().contains(ofAll), qPrintable(grid->accessibleDescription()));
    QVERIFY(grid->stateCorner()->states().last().toolTip.contains(ofAll));

    // And no more once every row is in
    QTRY_VERIFY_WITH_TIMEOUT(table.fetchedAll(), 60000);
    QVERIFY(!hasLoadingState(grid));
    QVERIFY(!grid->accessibleDescription().contains(QStringLiteral("загружаются")));
}

void TestGridLoading::shouldCopyRowsOfOneStateOnly()
{
    // Given a large table whose rows still arrive, and the clipboard holding something of the
    // user's
    GridFixture fixture(std::make_unique<ClassifierTable>(manyRows()), largeTable());
    TRxDBGrid *grid = fixture.grid();
    QVERIFY(fixture.table().loading());
    grid->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("что было"));
    QStringList errors;
    const apperror::Handler previous =
        apperror::setHandler([&errors](std::exception_ptr error) { errors << apperror::messageOf(error); });
    const auto restore = qScopeGuard([&previous] { apperror::setHandler(previous); });

    // When another program changes every name, and a row not read yet is made current and copied
    fixture::execute(fixture.classifier().path(), { QStringLiteral("UPDATE CODEVDT SET NAME = 'NEW ' || NAME") });
    fixture.table().setRecNo(Rows / 2);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);

    // Then nothing is copied, neither a row of the new state nor an empty one, and the user is
    // told to copy again once the table has been read anew
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("что было"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QStringLiteral("Строки не скопированы")), qPrintable(errors.constFirst()));
    QVERIFY(fixture.table().changedUnderReading());
}

QTEST_MAIN(TestGridLoading)
#include "tst_gridloading.moc"
